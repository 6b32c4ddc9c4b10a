/*
 * Checks that a thread's name reads back cut to fifteen bytes and that lowering a thread's
 * priority returns 0, with the calls made on short-lived threads so that the test runner's own
 * thread keeps its name and priority.
 */
#include "platform/sync/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct NameCase {
    const char* given;
    const char* kept;
};

TEST(PlatformThread, NamesAreCutToFifteenBytesAtACharacterBoundary)
{
    // The last name has six characters of 3 bytes, 18 in all; the cut at 15 falls just after the
    // fifth.
    const NameCase cases[] = {
        {"PreLoadCache", "PreLoadCache"},
        {"RenderObjectWorkerVideo", "RenderObjectWor"},
        {"OutputFileWorker", "OutputFileWorke"},
        {"\xE6\x8F\x8F\xE7\x94\xBB\xE3\x82\xB9\xE3\x83\xAC\xE3\x83\x83\xE3\x83\x89", // 描画スレッド
         "\xE6\x8F\x8F\xE7\x94\xBB\xE3\x82\xB9\xE3\x83\xAC\xE3\x83\x83"},
    };
    for (const NameCase& c : cases) {
        std::string seen;
        std::thread([&] {
            Platform::Sync::setCurrentThreadName(c.given);
            seen = Platform::Sync::currentThreadName();
        }).join();
        EXPECT_EQ(seen, c.kept) << c.given;
    }
}

TEST(PlatformThread, LoweringThePriorityIsAllowed)
{
    int result = -1;
    std::thread([&] { result = Platform::Sync::setCurrentThreadPriority(-1); }).join();
    EXPECT_EQ(result, 0);
}

} // namespace
