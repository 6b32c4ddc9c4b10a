#pragma once

// A named pipe standing for a media file whose open never returns (a pipe
// without a writer, a device, a stalled network mount), and a check that a
// step does not wait at it.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace Test {

// Creates the pipe; the test fails when it cannot.
inline void makePipe(const std::filesystem::path& path)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Runs `step` on a thread of its own. Should it still wait at the pipe
// after a generous bound, the test fails and a writer opening the pipe's
// other end releases it, so that the failure is reported instead of
// hanging.
inline void expectNoWaitAt(const std::filesystem::path& pipe, const std::function<void()>& step, const char* what)
{
    constexpr auto generous = std::chrono::seconds(20);
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(generous) != std::future_status::ready) {
        ADD_FAILURE() << what << " waits at the pipe";
        const int writer = ::open(pipe.c_str(), O_WRONLY);
        if (writer >= 0)
            ::close(writer);
    }
    done.get();
}

} // namespace Test
