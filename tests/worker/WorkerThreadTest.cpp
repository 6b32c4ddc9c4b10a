#include "event/EventService.h"
#include "event/LogCapture.h"
#include "platform/sync/ShutdownDeadline.h"
#include "platform/sync/Thread.h"
#include "setting/SettingService.h"
#include "sync/Event.h"
#include "sync/MainLoop.h"
#include "system/Singleton.h"
#include "worker/WorkerThread.h"

#include <QTimer>

#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A bound for waits that must succeed; reaching it means the test failed.
constexpr auto generous = 20s;

// Records the order in which tasks ran, from the worker thread.
class Journal {
public:
    std::function<void()> entry(std::string name)
    {
        return [this, name] {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
        };
    }
    std::vector<std::string> names()
    {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
};

// A task that signals when it starts and then holds the worker until opened.
struct Gate {
    Sync::Event started;
    Sync::Event open;
    std::atomic<bool> ended{false};
    std::function<void()> task()
    {
        return [this] {
            started.set();
            open.wait();
            ended = true;
        };
    }
};

// Stops the worker on a thread of its own and returns once the stop is
// under way: the worker takes no further task.
std::future<void> stopUnderWay(Worker::WorkerThread& worker)
{
    auto stopping = std::async(std::launch::async, [&worker] { worker.stop(); });
    while (worker.isRunning())
        std::this_thread::yield();
    return stopping;
}

TEST(WorkerThread, RunsTasksInOrderOnItsNamedThread)
{
    Worker::WorkerThread worker("RenderObjectWorkerVideo");
    Journal journal;
    std::string threadName;
    std::thread::id threadId;
    for (int i = 0; i < 20; ++i)
        worker.addTask(i % 3, journal.entry(std::to_string(i)));
    worker.addTask(0, [&] {
        threadName = Platform::Sync::currentThreadName();
        threadId = std::this_thread::get_id();
    });
    worker.waitAllTasks();
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(journal.names(), expected);
    EXPECT_EQ(threadName, "RenderObjectWor");
    EXPECT_NE(threadId, std::this_thread::get_id());
    EXPECT_EQ(worker.name(), "RenderObjectWorkerVideo");
    EXPECT_EQ(worker.taskCount(), 0u);
}

TEST(WorkerThread, ABoundedQueueMakesProducersWaitForASlot)
{
    Worker::WorkerThread worker("PreLoadCache");
    worker.semaphore().setMax(2);
    EXPECT_EQ(worker.maxTaskCount(), 2);
    Gate gate;
    Journal journal;
    worker.addTask(0, gate.task());
    gate.started.wait(); // A runs and gave its slot back
    worker.addTask(0, journal.entry("B"));
    worker.addTask(0, journal.entry("C"));
    EXPECT_EQ(worker.taskCount(), 2u);

    // The queue is full: the third producer waits for a slot, which only the
    // worker taking B can free; it notes whether the gate was open by then.
    // The flag is set only once the producer is about to add, so that an
    // add that did not wait would see it unset.
    std::atomic<bool> gateOpened{false};
    std::promise<void> adding;
    auto third = std::async(std::launch::async, [&] {
        adding.set_value();
        worker.addTask(0, journal.entry("D"));
        return gateOpened.load();
    });
    adding.get_future().wait();
    EXPECT_EQ(worker.taskCount(), 2u);

    gateOpened = true;
    gate.open.set(); // the worker takes B, freeing a slot
    ASSERT_EQ(third.wait_for(generous), std::future_status::ready);
    EXPECT_TRUE(third.get());
    worker.waitAllTasks();
    EXPECT_EQ(journal.names(), (std::vector<std::string>{"B", "C", "D"}));
}

TEST(WorkerThread, CancelRemovesQueuedTasksOfTheKeyAndFreesTheirSlots)
{
    Worker::WorkerThread worker("RenderObjectWorkerAudio");
    worker.semaphore().setMax(3);
    Gate gate;
    Journal journal;
    worker.addTask(5, gate.task());
    gate.started.wait();
    worker.addTask(5, journal.entry("five-a"));
    worker.addTask(7, journal.entry("seven"));
    worker.addTask(5, journal.entry("five-b"));

    worker.cancelTask(9); // no such key: nothing changes, nothing is released
    EXPECT_EQ(worker.taskCount(), 3u);
    EXPECT_EQ(worker.semaphore().handle().wait(0), 0);

    worker.cancelTask(5); // the running task with key 5 is not affected
    EXPECT_EQ(worker.taskCount(), 1u);
    // Two slots came back: two more tasks go in without waiting.
    auto producer = std::async(std::launch::async, [&] {
        worker.addTask(1, journal.entry("one"));
        worker.addTask(2, journal.entry("two"));
    });
    ASSERT_EQ(producer.wait_for(generous), std::future_status::ready);
    EXPECT_EQ(worker.semaphore().handle().wait(0), 0);

    gate.open.set();
    worker.waitAllTasks();
    EXPECT_EQ(journal.names(), (std::vector<std::string>{"seven", "one", "two"}));
}

TEST(WorkerThread, WaitAllTasksWaitsForEveryEarlierTaskAlsoWhenTheyThrow)
{
    ::Test::LogCapture log;
    Worker::WorkerThread worker("RenderVideoWorker");
    std::atomic<int> finished{0};
    for (int i = 0; i < 10; ++i)
        worker.addTask(0, [&finished, i] {
            // Give the waiting thread every chance to return too early.
            std::this_thread::yield();
            ++finished;
            if (i % 3 == 0)
                throw std::runtime_error("task " + std::to_string(i));
        });
    worker.waitAllTasks();
    EXPECT_EQ(finished, 10);
    EXPECT_EQ(log.linesAt("ERROR").size(), 4u);
}

TEST(WorkerThread, AThrowingTaskIsLoggedAndRethrownOnTheMainThreadAndTheWorkerGoesOn)
{
    ::Test::application();
    System::Singleton<Event::EventService> events;
    ::Test::LogCapture log;
    ::Test::MainLoop loop;
    Worker::WorkerThread worker("OutputFileWorker");
    bool nextRan = false;
    worker.addTask(3, [] { throw std::runtime_error("write failed"); });
    worker.addTask(3, [&] { nextRan = true; });
    worker.waitAllTasks();
    EXPECT_TRUE(nextRan);

    auto errors = log.linesAt("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].place, "Worker::WorkerThread::processTask");
    EXPECT_EQ(errors[0].text, "[OutputFileWorker] exception.\nwrite failed");

    EXPECT_FALSE(loop.run()); // ended by the rethrown exception
    std::exception_ptr caught = ::Test::takeLoopException();
    ASSERT_TRUE(caught);
    try {
        std::rethrow_exception(caught);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "write failed");
    }
}

// A render worker's failing effect usually fails on every frame: each text
// is logged and shown once, nothing is rethrown, and the main loop goes on.
TEST(WorkerThread, AShowOnceWorkerShowsEachFailureOnceAndTheMainLoopGoesOn)
{
    ::Test::application();
    System::Singleton<Event::EventService> events;
    std::vector<std::wstring> shown;
    events.instance()->targets().showError = [&](const std::wstring& text) { shown.push_back(text); };
    ::Test::LogCapture log;
    Worker::WorkerThread worker("RenderObjectWorkerAudio");
    worker.setExceptionReport(Worker::WorkerThread::ExceptionReport::ShowOnce);
    int ran = 0;
    for (int frame = 0; frame < 5; ++frame) {
        worker.addTask(0, [] { throw std::runtime_error("not implement."); });
        worker.addTask(0, [] { throw std::runtime_error("another failure"); });
        worker.addTask(0, [&] { ++ran; });
    }
    worker.waitAllTasks();
    EXPECT_EQ(ran, 5);

    ::Test::MainLoop loop;
    QTimer::singleShot(0, [&] { loop.done(); });
    EXPECT_TRUE(loop.run()); // not ended by an exception
    EXPECT_FALSE(::Test::takeLoopException());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"not implement.", L"another failure"}));
    auto errors = log.linesAt("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, "[RenderObjectWorkerAudio] exception.\nnot implement.");
    EXPECT_EQ(errors[1].text, "[RenderObjectWorkerAudio] exception.\nanother failure");
    events.instance()->targets().showError = nullptr;
}

TEST(WorkerThread, ANonStandardExceptionIsReportedToo)
{
    ::Test::LogCapture log;
    Worker::WorkerThread worker("PreLoadCache");
    worker.addTask(0, [] { throw 42; });
    worker.waitAllTasks();
    auto errors = log.linesAt("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "[PreLoadCache] exception.\nunknown exception");
}

TEST(WorkerThread, StopDropsQueuedTasksAndLaterOnes)
{
    Worker::WorkerThread worker("RenderAudioWorker");
    Gate gate;
    worker.addTask(0, gate.task());
    gate.started.wait();
    auto payload = std::make_shared<int>(0);
    std::weak_ptr<int> watch = payload;
    worker.addTask(0, [payload] { ++*payload; });
    payload.reset();

    // stop waits for the running task: it notes whether the gate was open
    // when it came back.
    std::atomic<bool> gateOpened{false};
    auto stopping = std::async(std::launch::async, [&] {
        worker.stop();
        return gateOpened.load();
    });
    gateOpened = true;
    gate.open.set();
    ASSERT_EQ(stopping.wait_for(generous), std::future_status::ready);
    EXPECT_TRUE(stopping.get());
    EXPECT_FALSE(worker.isRunning());
    EXPECT_TRUE(watch.expired()); // dropped, never run
    EXPECT_EQ(worker.taskCount(), 0u);

    auto late = std::make_shared<int>(0);
    std::weak_ptr<int> lateWatch = late;
    worker.addTask(0, [late] { ++*late; });
    late.reset();
    EXPECT_TRUE(lateWatch.expired());
    worker.waitAllTasks(); // returns at once on a stopped worker
    worker.stop();         // twice is nothing
}

TEST(WorkerThread, StopWakesAProducerBlockedOnAFullQueue)
{
    Worker::WorkerThread worker("PreLoadCache");
    worker.semaphore().setMax(1);
    Gate gate;
    worker.addTask(0, gate.task());
    gate.started.wait();
    worker.addTask(0, [] {});
    bool blockedTaskRan = false;
    auto producer = std::async(std::launch::async, [&] { worker.addTask(0, [&] { blockedTaskRan = true; }); });
    // Open the gate only once the stop is under way, so that the worker
    // takes no further task.
    auto stopping = stopUnderWay(worker);
    gate.open.set();
    ASSERT_EQ(stopping.wait_for(generous), std::future_status::ready);
    ASSERT_EQ(producer.wait_for(generous), std::future_status::ready);
    EXPECT_FALSE(blockedTaskRan);
    EXPECT_EQ(worker.taskCount(), 0u);
}

TEST(WorkerThread, TheWorkerCannotStopOrAwaitItself)
{
    Worker::WorkerThread worker("RenderVideoWorker");
    std::error_code stopError;
    std::error_code waitError;
    worker.addTask(0, [&] {
        try {
            worker.stop();
        } catch (const std::system_error& e) {
            stopError = e.code();
        }
        try {
            worker.waitAllTasks();
        } catch (const std::system_error& e) {
            waitError = e.code();
        }
    });
    worker.waitAllTasks();
    EXPECT_EQ(stopError, std::errc::resource_deadlock_would_occur);
    EXPECT_EQ(waitError, std::errc::resource_deadlock_would_occur);
    EXPECT_TRUE(worker.isRunning());
}

TEST(WorkerThread, WaitAllTasksReturnsWhenTheWorkerStopsUnderIt)
{
    Worker::WorkerThread worker("RenderAudioWorker");
    Gate gate;
    worker.addTask(0, gate.task());
    gate.started.wait();
    auto waiter = std::async(std::launch::async, [&] { worker.waitAllTasks(); });
    // Once the marker is queued, stopping drops it unrun.
    while (worker.taskCount() == 0)
        std::this_thread::yield();
    auto stopping = std::async(std::launch::async, [&] { worker.stop(); });
    gate.open.set();
    ASSERT_EQ(stopping.wait_for(generous), std::future_status::ready);
    ASSERT_EQ(waiter.wait_for(generous), std::future_status::ready);
}

// A render's object tasks use the section thread's stack; the section
// waits for them before it returns. When the object worker is stopped in
// the middle of such a task, the wait must still last until the task has
// ended, whether the waiter is a plain thread or another worker's task.
TEST(WorkerThread, AWaitOnAStoppingWorkerLastsUntilItsRunningTaskHasEnded)
{
    enum class Waiter { PlainThread, OtherWorker };
    for (const Waiter kind : {Waiter::PlainThread, Waiter::OtherWorker}) {
        SCOPED_TRACE(kind == Waiter::PlainThread ? "plain thread" : "other worker");
        Worker::WorkerThread worker("RenderObjectWorkerVideo");
        Worker::WorkerThread section("RenderVideoWorker");
        Gate gate;
        worker.addTask(0, gate.task());
        gate.started.wait();
        auto stopping = stopUnderWay(worker);
        std::promise<bool> sawTaskEnded;
        std::future<bool> waited = sawTaskEnded.get_future();
        const auto wait = [&] {
            worker.waitAllTasks();
            sawTaskEnded.set_value(gate.ended.load());
        };
        std::future<void> plain;
        if (kind == Waiter::PlainThread)
            plain = std::async(std::launch::async, wait);
        else
            section.addTask(0, wait);
        EXPECT_EQ(waited.wait_for(100ms), std::future_status::timeout) << "the wait ended while the task ran";
        gate.open.set();
        ASSERT_EQ(waited.wait_for(generous), std::future_status::ready);
        EXPECT_TRUE(waited.get());
        ASSERT_EQ(stopping.wait_for(generous), std::future_status::ready);
    }
}

// A task stuck where nothing can interrupt it (a read from a stalled
// network file) must not keep stop(), and so the program's end, waiting:
// after the limit the thread is abandoned, and when it wakes later it runs
// off without the worker object it came from.
TEST(WorkerThread, StopGivesUpOnAStuckTaskAfterItsLimitAndTheThreadRunsOffSafelyLater)
{
    ::Test::LogCapture log;
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> finishedLater = finished->get_future();
    auto queued = std::make_shared<int>(0);
    std::weak_ptr<int> queuedWatch = queued;
    const int abandonedBefore = Worker::WorkerThread::abandonedCount();
    {
        auto worker = std::make_unique<Worker::WorkerThread>("RenderAudioWorker");
        worker->setStopWaitLimit(50ms);
        worker->addTask(0, [gate, finished] {
            gate->started.set();
            gate->open.wait();
            finished->set_value();
        });
        worker->addTask(0, [queued] { ++*queued; });
        queued.reset();
        gate->started.wait();

        auto stopping = std::async(std::launch::async, [&] { worker->stop(); });
        // Should stop() wait for the task after all, the gate opens as the
        // test ends so that the failure is reported instead of hanging.
        struct OpenOnExit {
            Gate& gate;
            ~OpenOnExit() { gate.open.set(); }
        } openOnExit{*gate};
        ASSERT_EQ(stopping.wait_for(generous), std::future_status::ready);
        EXPECT_FALSE(worker->isRunning());
        EXPECT_TRUE(worker->isAbandoned());
        EXPECT_EQ(Worker::WorkerThread::abandonedCount(), abandonedBefore + 1);
        EXPECT_TRUE(queuedWatch.expired()); // dropped, never run
        EXPECT_FALSE(gate->open.isSet());   // the task is still stuck
        worker.reset();                     // the worker goes before its thread
        const auto errors = log.linesAt("ERROR");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].place, "Worker::WorkerThread::stop");
        EXPECT_EQ(errors[0].text,
                  "[RenderAudioWorker] the running task did not end within 50 ms; its thread is abandoned.");
    }
    // The stuck call returns: the task and the thread end on their own.
    EXPECT_EQ(finishedLater.wait_for(generous), std::future_status::ready);
}

// The program's close waits for its workers only until its deadline, all
// its waits together: a worker whose task is stuck past it ends the close,
// named (its thread abandoned); an idle worker, or one whose task ends
// within the deadline, stops or is waited for exactly as without it. The
// worker's own stop limit, longer than the close's, does not lengthen it.
TEST(WorkerThread, TheCloseWaitsForItsWorkersOnlyUntilItsDeadline)
{
    // What the close's handler throws here instead of ending the process.
    struct Expired {
        std::string what;
    };
    enum class Task { None, EndsWithin, Stuck };
    enum class Wait { Stop, WaitAllTasks };
    const struct {
        const char* name;
        Task task;
        Wait wait;
        bool runsOut;
    } cases[] = {
        {"idle worker, stopped", Task::None, Wait::Stop, false},
        {"task ending within the deadline, stopped", Task::EndsWithin, Wait::Stop, false},
        {"task ending within the deadline, waited for", Task::EndsWithin, Wait::WaitAllTasks, false},
        {"stuck task, stopped", Task::Stuck, Wait::Stop, true},
        {"stuck task, waited for", Task::Stuck, Wait::WaitAllTasks, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int abandonedBefore = Worker::WorkerThread::abandonedCount();
        auto gate = std::make_shared<Gate>();
        auto worker = std::make_unique<Worker::WorkerThread>("OutputFileWorker");
        if (c.task != Task::None) {
            worker->addTask(0, [gate] { gate->task()(); });
            gate->started.wait();
        }
        std::optional<std::string> expired;
        std::thread closing([&] {
            Platform::Sync::ShutdownDeadline::begin(c.task == Task::Stuck ? 50ms : generous,
                                                    [](const char* what) { throw Expired{what}; });
            try {
                if (c.task == Task::EndsWithin)
                    gate->open.set();
                if (c.wait == Wait::Stop)
                    worker->stop();
                else
                    worker->waitAllTasks();
            } catch (const Expired& e) {
                expired = e.what;
            }
            Platform::Sync::ShutdownDeadline::end();
        });
        closing.join();
        EXPECT_EQ(expired.has_value(), c.runsOut);
        if (expired) {
            EXPECT_EQ(*expired, "OutputFileWorker");
        }
        const bool abandoned = c.runsOut && c.wait == Wait::Stop;
        EXPECT_EQ(worker->isAbandoned(), abandoned);
        EXPECT_EQ(Worker::WorkerThread::abandonedCount(), abandonedBefore + (abandoned ? 1 : 0));
        // The stuck task ends; a worker still running stops after it.
        gate->open.set();
        worker.reset();
    }
}

TEST(WorkerThread, StopWaitsForATaskThatEndsWithinTheLimit)
{
    const int abandonedBefore = Worker::WorkerThread::abandonedCount();
    Worker::WorkerThread worker("RenderVideoWorker");
    Gate gate;
    worker.addTask(0, gate.task());
    gate.started.wait();
    auto stopping = stopUnderWay(worker);
    gate.open.set();
    ASSERT_EQ(stopping.wait_for(generous), std::future_status::ready);
    EXPECT_TRUE(gate.ended); // joined: the task had ended when stop returned
    EXPECT_FALSE(worker.isAbandoned());
    EXPECT_EQ(Worker::WorkerThread::abandonedCount(), abandonedBefore);
}

} // namespace

namespace {

// The nice value of the calling thread.
int currentNice()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

int niceOfWorkerWith(const char* priorityText)
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    settings->config.value("WorkerThreadPriority").text = priorityText;
    Worker::WorkerThread worker("RenderVideoWorker");
    int nice = 0;
    worker.addTask(0, [&] { nice = currentNice(); });
    worker.waitAllTasks();
    return nice;
}

TEST(WorkerThreadPriority, TakesTheSettingWhenNotZero)
{
    System::Singleton<Setting::SettingService> settings;
    ::Test::LogCapture log;
    const int base = currentNice();
    EXPECT_EQ(niceOfWorkerWith(""), base);   // missing: unchanged
    EXPECT_EQ(niceOfWorkerWith("0"), base);  // 0: unchanged
    EXPECT_EQ(niceOfWorkerWith("-1"), std::min(base + 5, 19)); // below normal
    EXPECT_EQ(niceOfWorkerWith("-2"), std::min(base + 10, 19));
    EXPECT_TRUE(log.linesAt("ERROR").empty());
    // A malformed value is reported and changes nothing.
    EXPECT_EQ(niceOfWorkerWith("fast"), base);
    EXPECT_FALSE(log.linesAt("ERROR").empty());
}

} // namespace
