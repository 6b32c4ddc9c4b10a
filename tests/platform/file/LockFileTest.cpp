// The lock that writers sharing a folder take around a read-change-write:
// one holder at a time, a wait that ends when the holder lets go or at its
// bound, and a clear failure where no lock file can be had.
#include "platform/file/LockFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <sys/stat.h>

namespace {

using Platform::File::LockFile;
using namespace std::chrono_literals;

TEST(LockFile, OneHolderAtATime)
{
    ::Test::TempDir dir;
    const std::string path = (dir / "list.ini.lock").string();
    LockFile first(path);
    LockFile second(path);
    int error = 0;
    ASSERT_TRUE(first.acquire(0ms, error));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_FALSE(second.acquire(0ms, error));
    EXPECT_EQ(error, EBUSY);
    EXPECT_FALSE(second.held());

    // A bounded wait lasts its bound before it gives up.
    const auto start = std::chrono::steady_clock::now();
    error = 0;
    EXPECT_FALSE(second.acquire(30ms, error));
    EXPECT_EQ(error, EBUSY);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    first.release();
    EXPECT_TRUE(second.acquire(0ms, error));
    // The lock file stays for the next writers.
    second.release();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(LockFile, AWaiterGetsTheLockOnceTheHolderLetsGo)
{
    ::Test::TempDir dir;
    const std::string path = (dir / "list.ini.lock").string();
    LockFile holder(path);
    int error = 0;
    ASSERT_TRUE(holder.acquire(0ms, error));
    std::future<bool> waiter = std::async(std::launch::async, [&path] {
        LockFile lock(path);
        int failure = 0;
        // Far past any ordinary wait: the holder lets go below.
        return lock.acquire(60s, failure);
    });
    holder.release();
    EXPECT_TRUE(waiter.get());
}

TEST(LockFile, NothingButARegularFileServesAsTheLock)
{
    namespace fs = std::filesystem;
    ::Test::TempDir dir;
    const fs::path elsewhere = dir / "elsewhere";
    const struct {
        const char* what;
        const char* name;
        void (*make)(const fs::path& at, const fs::path& elsewhere);
    } cases[] = {
        {"a folder", "folder.lock", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
        {"a link", "link.lock", [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }},
        {"a pipe", "pipe.lock", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a missing folder", "missing/x.lock", [](const fs::path&, const fs::path&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = dir / c.name;
        c.make(at, elsewhere);
        LockFile lock(at.string());
        int error = 0;
        EXPECT_FALSE(lock.acquire(0ms, error));
        EXPECT_NE(error, 0);
        EXPECT_NE(error, EBUSY);
        EXPECT_FALSE(lock.held());
        // Nothing is made where a link points.
        EXPECT_FALSE(fs::exists(elsewhere));
    }
}

} // namespace
