#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Render {

// The playback clock: seconds since a start count of a monotonic counter.
// Set on the main thread, read also by the render threads.
class PlaybackClock {
public:
    // Nanoseconds on a monotonic count. Playback reads the steady clock;
    // tests put in a count they move themselves, so that playback follows
    // their steps instead of the machine's load.
    using TimeSource = int64_t (*)();

    static int64_t steadyNanoseconds()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    double seconds() const
    {
        const int64_t elapsed = now() - start_.load(std::memory_order_acquire);
        return double(elapsed) / double(frequency);
    }
    // From now on the clock reads `time` and runs on.
    void set(double time) { start_.store(now() - int64_t(double(frequency) * time), std::memory_order_release); }

    // Only while nothing plays: the clock's reading jumps with the source.
    void setTimeSource(TimeSource source)
    {
        source_.store(source ? source : &steadyNanoseconds, std::memory_order_release);
    }

private:
    static constexpr int64_t frequency = 1000000000; // nanoseconds
    int64_t now() const { return source_.load(std::memory_order_acquire)(); }

    std::atomic<int64_t> start_{0};
    std::atomic<TimeSource> source_{&steadyNanoseconds};
};

} // namespace Render
