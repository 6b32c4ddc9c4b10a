// A thread's alarm runs its action on that thread once its deadline has
// passed, whatever the thread is doing: computing without a system call,
// blocked in one (which then goes on), with the signal blocked. It repeats
// until answered, and never acts once it has ended or been answered. The
// tests wait on what the actions count, never on the clock: the clock only
// bounds how long a wait may take before the test fails.
#include "platform/sync/ThreadAlarm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

using Platform::Sync::ThreadAlarm;

// How long a condition may take before the test gives up on it.
constexpr std::chrono::seconds GiveUpAfter{60};

// Spins until `done` holds, without a system call (the clock is read
// through the vDSO); false when it never did.
template <typename Condition>
bool spinUntil(Condition done)
{
    const auto giveUp = std::chrono::steady_clock::now() + GiveUpAfter;
    while (!done())
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
    return true;
}

// What an action saw: how often it ran, and whether always on the thread
// that made its alarm.
struct Record {
    std::atomic<int> runs{0};
    std::atomic<bool> elsewhere{false};
    pthread_t owner = ::pthread_self();
};

void count(void* data)
{
    auto* record = static_cast<Record*>(data);
    if (!::pthread_equal(record->owner, ::pthread_self()))
        record->elsewhere = true;
    ++record->runs;
}

ThreadAlarm::Clock::time_point now() { return ThreadAlarm::Clock::now(); }
ThreadAlarm::Clock::time_point inAnHour() { return now() + std::chrono::hours(1); }

TEST(ThreadAlarm, ActsOnItsOwnThreadWhileThatThreadComputes)
{
    Record record;
    ThreadAlarm alarm(now(), &count, &record);
    ASSERT_TRUE(spinUntil([&] { return record.runs > 0; }));
    EXPECT_TRUE(alarm.rang());
    EXPECT_FALSE(record.elsewhere);
}

TEST(ThreadAlarm, RepeatsUntilAnsweredAndThenKeepsQuiet)
{
    Record outer;
    ThreadAlarm answered(now(), &count, &outer);
    ASSERT_TRUE(spinUntil([&] { return outer.runs >= 2; })) << "the alarm did not repeat";
    answered.answer();
    const int before = outer.runs;
    // An alarm made after it interrupts the same thread again and again.
    Record inner;
    {
        ThreadAlarm ticking(now(), &count, &inner);
        ASSERT_TRUE(spinUntil([&] { return inner.runs >= 3; }));
    }
    EXPECT_EQ(outer.runs, before);
}

TEST(ThreadAlarm, NeverActsOnceEnded)
{
    Record ended;
    {
        ThreadAlarm alarm(now(), &count, &ended);
        ASSERT_TRUE(spinUntil([&] { return ended.runs > 0; }));
    }
    const int before = ended.runs;
    Record later;
    ThreadAlarm ticking(now(), &count, &later);
    ASSERT_TRUE(spinUntil([&] { return later.runs >= 3; }));
    EXPECT_EQ(ended.runs, before);

    Record never;
    { ThreadAlarm alarm(inAnHour(), &count, &never); }
    EXPECT_EQ(never.runs, 0);
}

TEST(ThreadAlarm, OnlyTheAlarmsThatRangAct)
{
    Record outer, inner;
    ThreadAlarm waiting(inAnHour(), &count, &outer);
    ThreadAlarm due(now(), &count, &inner);
    ASSERT_TRUE(spinUntil([&] { return inner.runs >= 2; }));
    EXPECT_EQ(outer.runs, 0);
    EXPECT_FALSE(waiting.rang());
}

// A thread blocked in read() runs the action, and the read goes on to the
// byte written afterwards instead of failing with EINTR. The repeats that
// come after the thread went to read() interrupt it there.
TEST(ThreadAlarm, InterruptsABlockedCallThatThenGoesOn)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    Record record;
    std::atomic<bool> reading{false};
    ssize_t got = 0;
    int readError = 0;
    char byte = 0;
    std::thread reader([&] {
        record.owner = ::pthread_self();
        ThreadAlarm alarm(now(), &count, &record);
        reading = true;
        got = ::read(pipe[0], &byte, 1);
        readError = got < 0 ? errno : 0;
    });
    ASSERT_TRUE(spinUntil([&] { return reading.load(); }));
    const int before = record.runs;
    ASSERT_TRUE(spinUntil([&] { return record.runs >= before + 2; }));
    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    reader.join();
    EXPECT_EQ(got, 1) << "read failed with errno " << readError;
    EXPECT_EQ(byte, 'x');
    EXPECT_FALSE(record.elsewhere);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

TEST(ThreadAlarm, ReachesAThreadThatBlockedEverySignal)
{
    Record record;
    std::thread blocked([&] {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        record.owner = ::pthread_self();
        ThreadAlarm alarm(now(), &count, &record);
        spinUntil([&] { return record.runs > 0; });
    });
    blocked.join();
    EXPECT_GT(record.runs, 0);
    EXPECT_FALSE(record.elsewhere);
}

} // namespace
