#include "platform/audio/NullSink.h"

#include "platform/audio/SourceVoice.h"

#include <algorithm>
#include <chrono>

namespace Platform::Audio {

namespace {

// How often the sink takes sound: about what a device's period would be.
constexpr std::chrono::milliseconds Period{5};

} // namespace

NullSink::NullSink(SourceVoice& voice, uint32_t rate) : voice_(voice), rate_(rate)
{
    thread_ = std::thread([this] { run(); });
}

NullSink::~NullSink()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NullSink::setRunning(bool running)
{
    {
        std::lock_guard lock(mutex_);
        running_ = running;
    }
    wake_.notify_all();
}

void NullSink::setSampleRate(uint32_t rate)
{
    std::lock_guard lock(mutex_);
    rate_ = rate;
}

void NullSink::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        wake_.wait(lock, [this] { return quit_ || running_; });
        if (quit_)
            break;
        // Frames are owed for the time that passed while running; the
        // fraction left over carries to the next period.
        Clock::time_point last = Clock::now();
        double owed = 0.0;
        while (!quit_ && running_) {
            wake_.wait_for(lock, Period, [this] { return quit_ || !running_; });
            const Clock::time_point now = Clock::now();
            owed += std::chrono::duration<double>(now - last).count() * rate_;
            last = now;
            // A long stall is not made up in one burst beyond one second.
            owed = std::min(owed, double(rate_));
            const uint32_t frames = uint32_t(owed);
            owed -= frames;
            if (frames == 0)
                continue;
            scratch_.resize(size_t(frames) * 2);
            lock.unlock();
            voice_.render(scratch_.data(), frames);
            lock.lock();
        }
    }
}

} // namespace Platform::Audio
