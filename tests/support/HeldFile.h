#pragma once

// A file held the way a writer holds its temporary file while it writes
// (an exclusive lock on an open handle of its own), by a process the tests
// cannot see: another PID namespace, another machine on a shared folder.
// Its name may say anything about its owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Test {

class HeldFile {
public:
    // Creates the file with `bytes` and takes the lock.
    HeldFile(const std::filesystem::path& path, const std::string& bytes)
        : handle_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
        EXPECT_GE(handle_, 0) << path;
        if (handle_ < 0)
            return;
        EXPECT_EQ(::write(handle_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(::flock(handle_, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~HeldFile()
    {
        if (handle_ >= 0)
            ::close(handle_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int handle_;
};

// Whether some handle holds the lock of the file now.
inline bool isHeld(const std::filesystem::path& path)
{
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool held = ::flock(handle, LOCK_EX | LOCK_NB) != 0;
    ::close(handle);
    return held;
}

} // namespace Test
