#include "worker/WorkerThread.h"

#include "event/EventService.h"
#include "platform/sync/Thread.h"
#include "setting/ThreadPriority.h"
#include "system/Log.h"
#include "system/Process.h"
#include "system/Singleton.h"

#include <cstdlib>
#include <memory>
#include <system_error>

namespace Worker {

namespace {

// Sets the marker's event when the marker task goes: after it ran, or when
// it is dropped unrun (stop, cancel), so that waitAllTasks never waits
// forever. Only the task holds it.
struct MarkerGuard {
    std::shared_ptr<Sync::Event> event;
    ~MarkerGuard() { event->set(); }
};

// The worker running on this thread; null on other threads.
thread_local const WorkerThread* currentWorker = nullptr;

} // namespace

bool WorkerThread::currentRefusesMainThreadWaits()
{
    return currentWorker && currentWorker->refusesMainThreadWaits_.load();
}

WorkerThread::WorkerThread(const char* name)
    : name_(name ? name : ""), priority_(Setting::readThreadPriority("WorkerThreadPriority"))
{
    // The members exist before the thread starts; the thread reaches the
    // worker through `this`, which outlives it (the destructor joins).
    thread_ = std::thread([this] { threadMain(); });
}

WorkerThread::~WorkerThread()
{
    stop();
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void WorkerThread::addTask(int32_t key, std::function<void()> function)
{
    if (!running_)
        return;
    bound_.acquire();
    {
        std::lock_guard lock(mutex_);
        // The worker may have stopped while this thread waited for a slot.
        if (running_) {
            queue_.push_back(Task{key, std::move(function)});
            wake_.set();
            return;
        }
    }
    bound_.release(1);
}

void WorkerThread::cancelTask(int32_t key)
{
    std::deque<Task> removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->key == key) {
                removed.push_back(std::move(*it));
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
        if (!removed.empty())
            bound_.release(static_cast<int32_t>(removed.size()));
    }
    // The cancelled functions are destroyed outside the lock: their captures
    // may be anything.
}

void WorkerThread::waitAllTasks()
{
    if (!running_)
        return;
    if (std::this_thread::get_id() == thread_.get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    auto done = std::make_shared<Sync::Event>();
    auto guard = std::make_shared<MarkerGuard>();
    guard->event = done;
    addTask(waitMarkerKey, [guard] { guard->event->set(); });
    guard.reset();
    done->wait();
}

void WorkerThread::stop()
{
    if (std::this_thread::get_id() == thread_.get_id()) {
        if (!running_)
            return;
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    {
        // Under the lock, so that the thread cannot reset the wake-up between
        // its last look at the flag and its wait, and only one caller joins.
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        running_ = false;
        wake_.set();
    }
    thread_.join();
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
        if (!dropped.empty())
            bound_.release(static_cast<int32_t>(dropped.size()));
    }
}

size_t WorkerThread::taskCount()
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void WorkerThread::threadMain()
{
    currentWorker = this;
    Platform::Sync::setCurrentThreadName(name_.c_str());
    System::Process::applyThreadPriority(priority_);
    try {
        while (running_) {
            {
                std::unique_lock lock(mutex_);
                if (queue_.empty() && running_) {
                    wake_.reset();
                    lock.unlock();
                    wake_.wait();
                }
            }
            while (running_ && processTask()) {
            }
        }
    } catch (const std::exception& e) {
        // The loop's own waits failed: the worker cannot go on and nothing
        // else could finish its tasks.
        System::Log::error("Worker::WorkerThread::threadMain", "[%s] %s", name_.c_str(), e.what());
        std::abort();
    }
}

bool WorkerThread::processTask()
{
    busy_ = true;
    Task task;
    bool taken = false;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            task = std::move(queue_.front());
            queue_.pop_front();
            bound_.release(1);
            taken = true;
        }
    }
    if (!taken) {
        busy_ = false;
        return false;
    }
    try {
        task.function();
    } catch (...) {
        reportException(std::current_exception());
    }
    busy_ = false;
    try {
        task.function = nullptr;
    } catch (...) {
        reportException(std::current_exception());
    }
    return true;
}

void WorkerThread::reportException(std::exception_ptr exception)
{
    const char* text = "unknown exception";
    std::string what;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        what = e.what();
        text = what.c_str();
    } catch (...) {
        // Not a standard exception: still reported, as one with a fixed text,
        // so that the main thread learns of it.
        exception = std::make_exception_ptr(std::runtime_error(text));
    }
    System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name_.c_str(), text);
    if (auto* service = System::Singleton<Event::EventService>::instance())
        service->postCommand(Event::EventCommand{.type = Event::EventCommandType::RethrowException, .exception = exception});
}

} // namespace Worker
