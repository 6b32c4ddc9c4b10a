// The memory cap under a run's deadline: past the run's alarm no request
// for more memory passes, and the action of the deadline runs once; before
// it, a large block comes with its pages already provided, and the state's
// blocks keep their contents and their count as without a deadline.
#include "plugin/LuaMemoryCap.h"

#include "LuaTestSupport.h"
#include "platform/process/Memory.h"
#include "platform/sync/ThreadAlarm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Platform::Sync::ThreadAlarm;

constexpr size_t Megabyte = size_t{1} << 20;

void countRefusal(void* count)
{
    ++*static_cast<int*>(count);
}

class LuaMemoryCapDeadline : public ::testing::TestWithParam<const char*> {
protected:
    ::Test::ScriptServiceScope scripts;
    Plugin::LuaBase& engine = scripts.engine(GetParam());
    lua_State* L = engine.createLuaStateRestricted();
    Plugin::LuaMemoryCap* cap = Plugin::LuaMemoryCap::of(engine.module(), L);

    ~LuaMemoryCapDeadline() override { engine.closeLuaStateRestricted(L); }

    // The state's memory function, as the run time calls it.
    void* request(void* block, size_t oldSize, size_t newSize)
    {
        void* data = nullptr;
        const Plugin::Lua::Alloc allocate = engine.module().lua_getallocf(L, &data);
        return allocate(data, block, oldSize, newSize);
    }
};

INSTANTIATE_TEST_SUITE_P(BothRunTimes, LuaMemoryCapDeadline, ::testing::Values("lua", "luaJIT"));

TEST_P(LuaMemoryCapDeadline, NoMemoryPassesOnceTheAlarmHasRung)
{
    ASSERT_NE(cap, nullptr);
    const std::string chunk = "local t = {} for i = 1, 1000 do t[i] = {i} end";
    // Its action does nothing here; the watchdog marks the alarm once it
    // sees the deadline passed.
    ThreadAlarm alarm(ThreadAlarm::Clock::now(), [](void*) {}, nullptr);
    while (!alarm.rang())
        std::this_thread::yield();
    int refusals = 0;
    {
        const Plugin::LuaMemoryCap::Deadline deadline(cap, &alarm, &countRefusal, &refusals);
        EXPECT_EQ(::Test::runChunk(engine, L, chunk), "not enough memory");
        EXPECT_EQ(::Test::runChunk(engine, L, chunk), "not enough memory");
    }
    EXPECT_EQ(refusals, 1);
    // Without the deadline the same work passes.
    EXPECT_EQ(::Test::runChunk(engine, L, chunk), "");
}

TEST_P(LuaMemoryCapDeadline, LargeBlocksComeProvidedAndKeepTheirContents)
{
    ASSERT_NE(cap, nullptr);
    ThreadAlarm alarm(ThreadAlarm::Clock::now() + std::chrono::hours(1), [](void*) {}, nullptr);
    int refusals = 0;
    const Plugin::LuaMemoryCap::Deadline deadline(cap, &alarm, &countRefusal, &refusals);
    const Plugin::LuaMemoryCap::Enforcing enforcing(cap);
    const size_t usedBefore = cap->used();

    // Provided before it is handed out: resident before anything is written.
    constexpr size_t Large = 64 * Megabyte;
    const uint64_t residentBefore = Platform::Process::residentBytes();
    void* large = request(nullptr, 0, Large);
    ASSERT_NE(large, nullptr);
    EXPECT_GE(Platform::Process::residentBytes(), residentBefore + Large - Megabyte);
    EXPECT_EQ(cap->used(), usedBefore + Large);

    // A block that grows keeps what it held; one that shrinks too.
    auto* grown = static_cast<char*>(request(nullptr, 0, 2 * Megabyte));
    ASSERT_NE(grown, nullptr);
    std::memset(grown, 'x', 2 * Megabyte);
    grown = static_cast<char*>(request(grown, 2 * Megabyte, 8 * Megabyte));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 'x');
    EXPECT_EQ(grown[2 * Megabyte - 1], 'x');
    grown = static_cast<char*>(request(grown, 8 * Megabyte, Megabyte));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[Megabyte - 1], 'x');

    request(grown, Megabyte, 0);
    request(large, Large, 0);
    EXPECT_EQ(cap->used(), usedBefore);
    EXPECT_EQ(refusals, 0);
}

} // namespace
