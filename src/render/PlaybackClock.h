#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Render {

// The playback clock: seconds since a start count of a monotonic counter.
// Set on the main thread, read also by the render threads.
class PlaybackClock {
public:
    double seconds() const
    {
        const int64_t elapsed = now() - start_.load(std::memory_order_acquire);
        return double(elapsed) / double(frequency);
    }
    // From now on the clock reads `time` and runs on.
    void set(double time) { start_.store(now() - int64_t(double(frequency) * time), std::memory_order_release); }

private:
    static constexpr int64_t frequency = 1000000000; // nanoseconds
    static int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::atomic<int64_t> start_{0};
};

} // namespace Render
