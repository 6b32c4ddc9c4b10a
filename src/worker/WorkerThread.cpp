#include "worker/WorkerThread.h"

#include "event/EventService.h"
#include "platform/sync/ShutdownDeadline.h"
#include "platform/sync/Thread.h"
#include "setting/ThreadPriority.h"
#include "system/Log.h"
#include "system/Process.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_set>

namespace Worker {

// What the thread's loop uses. The worker and its thread each hold it, so an
// abandoned thread that wakes after its worker has gone still finds it.
struct WorkerThread::Loop {
    explicit Loop(const char* threadName)
        : name(threadName ? threadName : ""), priority(Setting::readThreadPriority("WorkerThreadPriority"))
    {
    }

    void run();
    bool processTask();
    void reportException(std::exception_ptr exception);

    std::mutex mutex;
    Sync::Event wake;
    // Set when the thread leaves its loop; stop() waits on it with a limit.
    Sync::Event ended;
    std::deque<Task> queue;
    Sync::Semaphore bound;
    std::atomic<bool> running{true};
    std::atomic<bool> busy{false};
    const std::string name;
    std::atomic<bool> refusesMainThreadWaits{false};
    std::atomic<ExceptionReport> exceptionReport{ExceptionReport::RethrowOnMainThread};
    // The texts a ShowOnce worker has shown; this worker's thread only.
    std::unordered_set<std::string> shownExceptions;
    mutable std::mutex failureMutex;
    Failures failures;
    std::atomic<bool> failuresQuiet{false};
    // "WorkerThreadPriority", read by the constructing thread.
    const int priority;
};

namespace {

// Sets the marker's event when the marker task goes: after it ran, or when
// it is dropped unrun (stop, cancel), so that waitAllTasks never waits
// forever. Only the task holds it.
struct MarkerGuard {
    std::shared_ptr<Sync::Event> event;
    ~MarkerGuard() { event->set(); }
};

// The refusal flag of the worker running on this thread; null on other
// threads.
thread_local const std::atomic<bool>* currentRefusal = nullptr;
// The running flag of the worker running on this thread; null on other
// threads.
thread_local const std::atomic<bool>* currentRunning = nullptr;

// Every abandoned thread of the process; read at the process end.
std::atomic<int> abandonedWorkers{0};

// The stop wait limit of new workers, in milliseconds.
std::atomic<int64_t> processStopWaitMilliseconds{WorkerThread::defaultStopWaitLimit.count()};

} // namespace

bool WorkerThread::currentRefusesMainThreadWaits()
{
    return currentRefusal && currentRefusal->load();
}

bool WorkerThread::currentIsStopping()
{
    return currentRunning && !currentRunning->load();
}

int WorkerThread::abandonedCount()
{
    return abandonedWorkers.load();
}

void WorkerThread::setProcessStopWaitLimit(std::chrono::milliseconds limit)
{
    processStopWaitMilliseconds.store(std::max<int64_t>(limit.count(), 0));
}

std::chrono::milliseconds WorkerThread::processStopWaitLimit()
{
    return std::chrono::milliseconds(processStopWaitMilliseconds.load());
}

WorkerThread::WorkerThread(const char* name, size_t stackBytes) : loop_(std::make_shared<Loop>(name))
{
    // The thread holds the loop itself: it may outlive this object.
    thread_.start([loop = loop_] { loop->run(); }, stackBytes);
}

WorkerThread::~WorkerThread()
{
    stop();
    std::lock_guard lock(loop_->mutex);
    loop_->queue.clear();
}

Sync::Semaphore& WorkerThread::semaphore() { return loop_->bound; }
bool WorkerThread::isRunning() const { return loop_->running; }
bool WorkerThread::isBusy() const { return loop_->busy; }
const std::string& WorkerThread::name() const { return loop_->name; }
void WorkerThread::refuseMainThreadWaits() { loop_->refusesMainThreadWaits.store(true); }
void WorkerThread::setExceptionReport(ExceptionReport report) { loop_->exceptionReport.store(report); }
void WorkerThread::setFailuresQuiet(bool quiet) { loop_->failuresQuiet.store(quiet); }

WorkerThread::Failures WorkerThread::failures() const
{
    std::lock_guard lock(loop_->failureMutex);
    return loop_->failures;
}

void WorkerThread::addTask(int32_t key, std::function<void()> function)
{
    Loop& loop = *loop_;
    if (!loop.running)
        return;
    loop.bound.acquire();
    {
        std::lock_guard lock(loop.mutex);
        // The worker may have stopped while this thread waited for a slot.
        if (loop.running) {
            loop.queue.push_back(Task{key, std::move(function)});
            loop.wake.set();
            return;
        }
    }
    loop.bound.release(1);
}

void WorkerThread::cancelTask(int32_t key)
{
    Loop& loop = *loop_;
    std::deque<Task> removed;
    {
        std::lock_guard lock(loop.mutex);
        for (auto it = loop.queue.begin(); it != loop.queue.end();) {
            if (it->key == key) {
                removed.push_back(std::move(*it));
                it = loop.queue.erase(it);
            } else {
                ++it;
            }
        }
        if (!removed.empty())
            loop.bound.release(static_cast<int32_t>(removed.size()));
    }
    // The cancelled functions are destroyed outside the lock: their captures
    // may be anything.
}

int WorkerThread::stopWaitMilliseconds() const
{
    const std::chrono::milliseconds limit = Platform::Sync::ShutdownDeadline::boundForCurrentThread(stopWaitLimit_);
    return int(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT32_MAX));
}

void WorkerThread::waitAllTasks()
{
    // Held here: the worker object may go while this thread waits.
    const std::shared_ptr<Loop> loop = loop_;
    if (thread_.isCurrent()) {
        if (!loop->running)
            return;
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    if (loop->running) {
        auto done = std::make_shared<Sync::Event>();
        auto guard = std::make_shared<MarkerGuard>();
        guard->event = done;
        addTask(waitMarkerKey, [guard] { guard->event->set(); });
        guard.reset();
        // The program's close waits for the tasks only until its deadline.
        if (const std::optional<std::chrono::milliseconds> left =
                Platform::Sync::ShutdownDeadline::leftForCurrentThread()) {
            if (!done->waitFor(int(std::min<std::chrono::milliseconds::rep>(left->count(), INT32_MAX))))
                Platform::Sync::ShutdownDeadline::expire(loop->name.c_str());
        } else {
            done->wait();
        }
    }
    if (loop->running)
        return;
    // Stopped before or during the wait: the queued tasks were dropped, but
    // the task the worker had begun may still run, and what it uses (often
    // the caller's own stack) must outlive it; it has ended once the loop
    // has. A task stuck past the stop's limit leaves its thread abandoned:
    // the main thread then goes on after that limit, as the stop itself
    // did, while a worker's thread waits on (its own stop abandons it in
    // turn) rather than free what the stuck task holds.
    if (currentRunning) {
        loop->ended.wait();
        return;
    }
    if (!loop->ended.waitFor(stopWaitMilliseconds()) && Platform::Sync::ShutdownDeadline::forCurrentThread())
        Platform::Sync::ShutdownDeadline::expire(loop->name.c_str());
}

void WorkerThread::markStopping()
{
    Loop& loop = *loop_;
    // Under the lock, so that the thread cannot reset the wake-up between
    // its last look at the flag and its wait.
    std::lock_guard lock(loop.mutex);
    if (!loop.running)
        return;
    loop.running = false;
    loop.wake.set();
}

void WorkerThread::requestStop()
{
    markStopping();
}

void WorkerThread::stop()
{
    Loop& loop = *loop_;
    if (thread_.isCurrent()) {
        if (!loop.running)
            return;
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    markStopping();
    // Only one caller waits and joins.
    if (joinTaken_.exchange(true))
        return;
    const int limit = stopWaitMilliseconds();
    if (loop.ended.waitFor(limit)) {
        thread_.join();
    } else {
        // The running task is stuck where it cannot be interrupted; the
        // program ends without it.
        abandoned_ = true;
        abandonedWorkers.fetch_add(1);
        System::Log::error("Worker::WorkerThread::stop", "[%s] the running task did not end within %lld ms; "
                           "its thread is abandoned.", loop.name.c_str(), static_cast<long long>(limit));
        thread_.detach();
        // Closing the program, nothing more may be freed under that thread.
        if (Platform::Sync::ShutdownDeadline::forCurrentThread())
            Platform::Sync::ShutdownDeadline::expire(loop.name.c_str());
    }
    std::deque<Task> dropped;
    {
        std::lock_guard lock(loop.mutex);
        dropped.swap(loop.queue);
        if (!dropped.empty())
            loop.bound.release(static_cast<int32_t>(dropped.size()));
    }
}

size_t WorkerThread::taskCount()
{
    std::lock_guard lock(loop_->mutex);
    return loop_->queue.size();
}

void WorkerThread::Loop::run()
{
    // Tells stop() the loop is left, however it is left.
    struct EndedOnExit {
        Sync::Event& ended;
        ~EndedOnExit() { ended.set(); }
    } endedOnExit{ended};
    currentRefusal = &refusesMainThreadWaits;
    currentRunning = &running;
    Platform::Sync::setCurrentThreadName(name.c_str());
    System::Process::applyThreadPriority(priority);
    try {
        while (running) {
            {
                std::unique_lock lock(mutex);
                if (queue.empty() && running) {
                    wake.reset();
                    lock.unlock();
                    wake.wait();
                }
            }
            while (running && processTask()) {
            }
        }
    } catch (const std::exception& e) {
        // The loop's own waits failed: the worker cannot go on and nothing
        // else could finish its tasks.
        System::Log::error("Worker::WorkerThread::threadMain", "[%s] %s", name.c_str(), e.what());
        std::abort();
    }
}

bool WorkerThread::Loop::processTask()
{
    busy = true;
    Task task;
    bool taken = false;
    {
        std::lock_guard lock(mutex);
        if (!queue.empty()) {
            task = std::move(queue.front());
            queue.pop_front();
            bound.release(1);
            taken = true;
        }
    }
    if (!taken) {
        busy = false;
        return false;
    }
    try {
        task.function();
    } catch (...) {
        reportException(std::current_exception());
    }
    busy = false;
    try {
        task.function = nullptr;
    } catch (...) {
        reportException(std::current_exception());
    }
    return true;
}

void WorkerThread::Loop::reportException(std::exception_ptr exception)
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
    {
        std::lock_guard lock(failureMutex);
        ++failures.count;
        failures.last = text;
    }
    if (exceptionReport.load() == ExceptionReport::ShowOnce) {
        if (failuresQuiet.load()) {
            System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name.c_str(), text);
            return;
        }
        // Only the first time a text occurs: an effect that fails on every
        // frame would otherwise fill the log and stack up error boxes.
        const std::string key = text;
        if (shownExceptions.count(key) != 0)
            return;
        System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name.c_str(), text);
        if (shownExceptions.size() >= MaxShownExceptions)
            return;
        shownExceptions.insert(key);
        if (auto* service = System::Singleton<Event::EventService>::instance()) {
            Event::EventCommand command;
            command.type = Event::EventCommandType::ShowError;
            command.text = System::fromUtf8(key);
            service->postCommand(std::move(command));
        }
        return;
    }
    System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name.c_str(), text);
    if (auto* service = System::Singleton<Event::EventService>::instance()) {
        Event::EventCommand command;
        command.type = Event::EventCommandType::RethrowException;
        command.exception = exception;
        service->postCommand(std::move(command));
    }
}

} // namespace Worker
