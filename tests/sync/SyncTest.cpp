#include "sync/Event.h"
#include "sync/MainLoop.h"
#include "sync/Semaphore.h"
#include "sync/Timer.h"
#include "sync/WaitObjectList.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void expectError(const std::function<void()>& action, const char* call, const char* place)
{
    try {
        action();
        FAIL() << "no exception for " << call;
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        EXPECT_NE(text.find(std::string(call) + "() failed."), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("[Place]\n") + place + "()"), std::string::npos) << text;
    }
}

TEST(SyncEvent, StartsUnsetAndReleasesEveryWaiterUntilReset)
{
    Sync::Event event;
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.waitFor(1));

    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.wait();
            ++released;
        });
    event.set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    // Manual reset: still set after the waits.
    EXPECT_TRUE(event.isSet());
    event.set();
    event.reset();
    EXPECT_FALSE(event.isSet());
    event.reset();
    EXPECT_FALSE(event.isSet());
}

TEST(SyncEvent, WaitOnAnotherThreadsSet)
{
    Sync::Event event;
    auto setter = std::async(std::launch::async, [&] { event.set(); });
    event.wait();
    setter.get();
    EXPECT_TRUE(event.isSet());
}

TEST(SyncSemaphore, BoundCreatedOnceAndCountsUnits)
{
    Sync::Semaphore semaphore;
    EXPECT_FALSE(semaphore.exists());
    semaphore.acquire(); // unbounded: never blocks
    semaphore.release(5);
    semaphore.setMax(0);
    EXPECT_FALSE(semaphore.exists());

    semaphore.setMax(2);
    semaphore.setMax(7);
    EXPECT_TRUE(semaphore.exists());
    EXPECT_EQ(semaphore.max(), 2);

    semaphore.acquire();
    semaphore.acquire();
    EXPECT_EQ(semaphore.handle().wait(0), 0); // no unit left

    // The taker waits for a unit, which only the release below gives; it
    // notes whether the release had come when it got one. The flag is set
    // only once the taker is about to wait, so that a wait that returned
    // at once would see it unset.
    std::atomic<bool> released{false};
    std::promise<void> taking;
    std::promise<bool> acquired;
    std::thread taker([&] {
        taking.set_value();
        semaphore.acquire();
        acquired.set_value(released.load());
    });
    auto future = acquired.get_future();
    taking.get_future().wait();
    released = true;
    semaphore.release(1);
    EXPECT_TRUE(future.get());
    taker.join();

    semaphore.release(2);
    semaphore.acquire();
    semaphore.acquire();
    EXPECT_EQ(semaphore.handle().wait(0), 0);
}

TEST(SyncSemaphore, NegativeMaximumIsRefused)
{
    Sync::Semaphore semaphore;
    expectError([&] { semaphore.setMax(-1); }, "CreateSemaphore", "Sync::Semaphore::setMax");
    EXPECT_FALSE(semaphore.exists());
}

TEST(SyncTimer, NegativeIntervalIsRefused)
{
    Sync::Timer timer;
    expectError([&] { timer.setInterval(-5); }, "SetWaitableTimer", "Sync::Timer::setInterval");
}

TEST(SyncTimer, FiresThroughTheMainLoopUntilCleared)
{
    ::Test::MainLoop loop;
    Sync::WaitObjectList waits;
    Sync::Timer fast;
    Sync::Timer slow;
    const auto mainThread = std::this_thread::get_id();
    int fastTicks = 0;
    int slowTicks = 0;
    bool onMainThread = true;

    waits.add(fast.handle(), [&] {
        onMainThread &= std::this_thread::get_id() == mainThread;
        if (++fastTicks == 3) {
            fast.clear();
            // The slow timer spans many fast periods: a fast timer that kept
            // running would tick again meanwhile.
            slow.setInterval(60);
        }
    });
    waits.add(slow.handle(), [&] {
        if (++slowTicks == 2)
            loop.done();
    });
    fast.setInterval(5);
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(fastTicks, 3);
    EXPECT_EQ(slowTicks, 2);
    EXPECT_TRUE(onMainThread);
    waits.remove(fast.handle());
    waits.remove(slow.handle());
    EXPECT_EQ(waits.size(), 0u);
}

TEST(SyncWaitObjectList, EventSetByAWorkerRunsTheCallbackOnTheMainThread)
{
    ::Test::MainLoop loop;
    Sync::WaitObjectList waits;
    Sync::Event event;
    const auto mainThread = std::this_thread::get_id();
    int calls = 0;
    bool onMainThread = false;
    waits.add(event.handle(), [&] {
        ++calls;
        onMainThread = std::this_thread::get_id() == mainThread;
        // A manual-reset event keeps calling until its owner resets it.
        if (calls == 3) {
            event.reset();
            loop.done();
        }
    });
    std::thread worker([&] { event.set(); });
    ASSERT_TRUE(loop.run());
    worker.join();
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(onMainThread);
}

TEST(SyncWaitObjectList, SemaphoreUnitsAreTakenOnePerCall)
{
    ::Test::MainLoop loop;
    Sync::WaitObjectList waits;
    Sync::Semaphore semaphore;
    semaphore.setMax(4);
    for (int i = 0; i < 4; ++i)
        semaphore.acquire();
    int calls = 0;
    Sync::Event finished;
    waits.add(semaphore.handle(), [&] {
        if (++calls == 3)
            loop.done();
    });
    semaphore.release(3);
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(semaphore.handle().wait(0), 0); // all three were taken
}

TEST(SyncWaitObjectList, CallbackMayRemoveItsOwnHandleAndReplaceOthers)
{
    ::Test::MainLoop loop;
    Sync::WaitObjectList waits;
    Sync::Timer once;
    Sync::Timer other;
    int onceCalls = 0;
    int firstOtherCalls = 0;
    waits.add(once.handle(), [&] {
        ++onceCalls;
        waits.remove(once.handle());
        // Still armed, but no longer watched; the replaced callback of the
        // other timer must not run either.
        waits.add(other.handle(), [&] { loop.done(); });
        other.setInterval(20);
    });
    waits.add(other.handle(), [&] { ++firstOtherCalls; });
    once.setInterval(2);
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(onceCalls, 1);
    EXPECT_EQ(firstOtherCalls, 0);
    EXPECT_FALSE(waits.contains(once.handle()));
    EXPECT_TRUE(waits.contains(other.handle()));
}

// A wait removed when no loop runs again (the last one of a run) leaves
// its notifier to the application, not lost; a loop that runs deletes it.
TEST(SyncWaitObjectList, ARemovedWaitsNotifierStaysOwnedUntilTheLoopDeletesIt)
{
    QCoreApplication& application = ::Test::application();
    // Notifiers other tests left for the loop go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QSocketNotifier*> before = application.findChildren<QSocketNotifier*>();
    Sync::WaitObjectList waits;
    Sync::Timer timer;
    waits.add(timer.handle(), [] {});
    QPointer<QSocketNotifier> added;
    for (QSocketNotifier* notifier : application.findChildren<QSocketNotifier*>())
        if (!before.contains(notifier))
            added = notifier;
    ASSERT_TRUE(added);
    waits.remove(timer.handle());
    EXPECT_TRUE(added);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(added);
}

} // namespace
