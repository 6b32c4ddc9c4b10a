#include "platform/file/LockFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Platform::File {

namespace {

// A holder keeps the lock for one read and write of a small file; the
// pauses between tries start far below that and grow to a fraction of it.
constexpr std::chrono::milliseconds firstPause{1};
constexpr std::chrono::milliseconds longestPause{50};
// Read and write for everyone the process's file mask allows, as the data
// files beside it are made.
constexpr mode_t lockFileMode = 0666;

} // namespace

LockFile::LockFile(std::string path) : path_(std::move(path)) {}

LockFile::~LockFile() { release(); }

bool LockFile::acquire(std::chrono::milliseconds wait, int& error)
{
    if (handle_ >= 0)
        return true;
    // No link is followed (the lock file is made where it is named, never
    // elsewhere) and nothing waits at the open (a pipe under its name).
    const int handle = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, lockFileMode);
    if (handle < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    const int unfit = ::fstat(handle, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (unfit != 0) {
        error = unfit;
        ::close(handle);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause = firstPause;
    for (;;) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
            handle_ = handle;
            return true;
        }
        const int failure = errno;
        if (failure == EINTR)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (failure != EWOULDBLOCK || now >= deadline) {
            error = failure == EWOULDBLOCK ? EBUSY : failure;
            ::close(handle);
            return false;
        }
        const auto nap = std::min<std::chrono::nanoseconds>(pause, deadline - now);
        struct timespec interval {
            static_cast<time_t>(nap.count() / 1'000'000'000), static_cast<long>(nap.count() % 1'000'000'000)
        };
        ::nanosleep(&interval, nullptr);
        pause = std::min(pause * 2, longestPause);
    }
}

void LockFile::release()
{
    if (handle_ < 0)
        return;
    // Closing the only handle of the open file gives the lock up.
    ::close(handle_);
    handle_ = -1;
}

} // namespace Platform::File
