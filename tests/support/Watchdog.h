#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace Test {

// Ends the test program with a failure when the code under test has not
// finished within a generous bound: a test of a possible deadlock fails
// instead of hanging. The bound is no timing assertion, only the point at
// which waiting longer makes no sense; the test marks the end with done()
// (or by the watchdog's destruction).
class Watchdog {
public:
    Watchdog(std::chrono::seconds bound, std::string what) : what_(std::move(what))
    {
        thread_ = std::thread([this, bound] {
            std::unique_lock lock(mutex_);
            if (!finished_.wait_for(lock, bound, [this] { return done_; })) {
                std::fprintf(stderr, "Watchdog: %s did not finish within %lld s: hung.\n", what_.c_str(),
                             static_cast<long long>(bound.count()));
                std::fflush(stderr);
                // The hung thread holds what the test would need to unwind.
                std::_Exit(EXIT_FAILURE);
            }
        });
    }
    ~Watchdog() { done(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void done()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace Test
