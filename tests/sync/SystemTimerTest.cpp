/*
 * Checks how System::Timer arms, re-arms, clears and dies, with its callbacks run by a real main
 * loop. Each test arms a timer, blocks in run() until a callback calls done(), and compares the
 * tick counts afterwards. In the later tests a slower witness timer keeps the loop turning long
 * enough for a stray tick to show.
 */
#include "sync/MainLoop.h"
#include "system/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(SystemTimer, SetTwiceKeepsTheIdAndTheSecondCallback)
{
    ::Test::MainLoop loop;
    System::Timer timer;
    int first = 0;
    int second = 0;
    timer.set(1000, [&] { ++first; });
    const uintptr_t id = timer.id();
    EXPECT_NE(id, 0u);
    timer.set(5, [&] {
        if (++second == 2) {
            timer.clear();
            loop.done();
        }
    });
    EXPECT_EQ(timer.id(), id);
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(timer.id(), 0u);
}

TEST(SystemTimer, ClearStopsTicksAndClearingTwiceDoesNothing)
{
    ::Test::MainLoop loop;
    System::Timer cleared;
    System::Timer witness;
    const auto mainThread = std::this_thread::get_id();
    int clearedTicks = 0;
    int witnessTicks = 0;
    bool onMainThread = true;
    cleared.set(2, [&] {
        onMainThread &= std::this_thread::get_id() == mainThread;
        ++clearedTicks;
        cleared.clear();
        cleared.clear();
        // Two periods of 40 ms span about forty of the cleared timer's 2 ms ones, so ticks after
        // clear() would raise its count past 1.
        witness.set(40, [&] {
            if (++witnessTicks == 2)
                loop.done();
        });
    });
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(clearedTicks, 1);
    EXPECT_TRUE(onMainThread);
    witness.clear();
}

TEST(SystemTimer, DestroyingAnArmedTimerStopsIt)
{
    ::Test::MainLoop loop;
    int ticks = 0;
    {
        System::Timer gone;
        gone.set(1, [&] { ++ticks; });
    }
    System::Timer witness;
    // 30 ms give a 1 ms timer that outlived its scope ample time to tick.
    witness.set(30, [&] { loop.done(); });
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(ticks, 0);
}

TEST(SystemTimer, AZeroIntervalDoesNotSpinTheLoop)
{
    ::Test::MainLoop loop;
    System::Timer zero;
    System::Timer witness;
    int ticks = 0;
    const auto start = std::chrono::steady_clock::now();
    zero.set(0, [&] { ++ticks; });
    witness.set(60, [&] { loop.done(); });
    ASSERT_TRUE(loop.run());
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // At most one tick per 10 ms; a timer firing on every pass of the loop
    // would tick thousands of times.
    EXPECT_GE(ticks, 1);
    // With 60 ms elapsed the bound is 60 / 10 + 1 = 7; the extra one makes up for the division
    // rounding down.
    EXPECT_LE(ticks, elapsed / 10 + 1);
    zero.clear();
    witness.clear();
}

} // namespace
