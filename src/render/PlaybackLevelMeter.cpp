/*
 * Turns each frame's sound into decibel levels for two sides and hands them to the display in step
 * with the picture. reset() fits decay, hold time and RMS window to the frame rate, measure()
 * folds one frame into that running state and queues a record, and takeLevels() removes the
 * records due by the shown frame. The state carries over between frames, so they have to be
 * measured in ascending order.
 */
#include "render/PlaybackLevelMeter.h"

#include "media/AudioBuffer.h"
#include "render/Nearest.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

struct ChannelMeasure {
    float peak = 0.0f;
    float rms = 0.0f;
};

ChannelMeasure measureChannel(const float* samples, uint32_t count)
{
    ChannelMeasure out;
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = samples[i];
        if (x > out.peak)
            out.peak = x;
        sum += double(x) * double(x);
    }
    if (sum > 0.0)
        out.rms = float(std::sqrt(sum / double(std::max<uint32_t>(count, 1))));
    return out;
}

} // namespace

float PlaybackLevelMeter::toDecibel(double amplitude)
{
    // The negated test also sends NaN to the floor.
    if (!(amplitude > 0.0))
        return LevelRecord::floor;
    return float(std::clamp(20.0 * std::log10(amplitude), -60.0, 60.0));
}

void PlaybackLevelMeter::reset(int32_t rate, int32_t scale)
{
    const double framesPerSecond = (rate > 0 && scale > 0) ? double(rate) / double(scale) : 1.0;
    // A scene slower than half a frame a second still falls by a finite step.
    const int32_t fps = std::max(nearest(framesPerSecond), 1);
    std::lock_guard lock(mutex_);
    for (PeakMeter& meter : meters_) {
        // At 30 frames a second the level falls 2 dB a frame, a peak is held for 90 frames and the
        // RMS window has 12 slots.
        meter.decay = 60.0f / float(fps);
        meter.holdFrames = std::max(nearest(3.0 * framesPerSecond), 1);
        meter.peak = meter.level = LevelRecord::floor;
        meter.holdStart = 0;
    }
    const int32_t length = std::max(nearest(0.4 * framesPerSecond), 1);
    for (RmsWindow& window : windows_) {
        window.length = length;
        window.values.assign(size_t(length), 0.0f);
        window.index = 0;
    }
}

void PlaybackLevelMeter::clear()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
    current_.levels.fill(LevelRecord::floor);
    for (PeakMeter& meter : meters_) {
        meter.peak = meter.level = LevelRecord::floor;
        meter.holdStart = 0;
    }
    for (RmsWindow& window : windows_)
        window.index = 0;
}

void PlaybackLevelMeter::measure(int32_t frame, const Media::AudioBuffer& buffer)
{
    // A buffer without channels or samples is measured as silence, so the level still decays.
    const uint32_t count = buffer.channels > 0 ? buffer.samples : 0;
    std::array<ChannelMeasure, 2> measured;
    if (count > 0) {
        measured[0] = measureChannel(buffer.getChannel(false), count);
        measured[1] = buffer.channels == 2 ? measureChannel(buffer.getChannel(true), count) : measured[0];
    }

    std::lock_guard lock(mutex_);
    LevelRecord record;
    record.frame = frame;
    for (int side = 0; side < 2; ++side) {
        PeakMeter& meter = meters_[side];
        // A louder frame lifts the level at once; a quieter one lets it fall by one decay step at
        // most.
        const float level = std::max(toDecibel(measured[side].peak), meter.level - meter.decay);
        meter.level = level;
        // 64-bit: a frame number near the 32-bit limit must not wrap.
        if (int64_t(meter.holdStart) < int64_t(frame) - meter.holdFrames || level > meter.peak) {
            // With holdFrames 90 and holdStart 100, frame 190 still keeps the peak and frame 191
            // replaces it, even by a lower level.
            meter.peak = level;
            meter.holdStart = frame;
        }

        RmsWindow& window = windows_[side];
        // Squares are kept because the mean is taken before the root. Empty slots count as
        // silence: after a reset to 12 slots, one frame at RMS 0.5 reads about -16.8 dB.
        window.values[size_t(window.index)] = measured[side].rms * measured[side].rms;
        window.index = (window.index + 1) % window.length;
        double sum = 0.0;
        for (float v : window.values)
            sum += v;
        const float rms = sum <= 0.0 ? LevelRecord::floor : toDecibel(std::sqrt(sum / window.length));

        const int base = side * LevelRecord::RightOffset;
        record.levels[base + LevelRecord::Level] = meter.level;
        record.levels[base + LevelRecord::Rms] = rms;
        record.levels[base + LevelRecord::Peak] = meter.peak;
        record.levels[base + LevelRecord::Unused] = LevelRecord::floor;
    }
    queue_.push_back(record);
}

LevelRecord PlaybackLevelMeter::takeLevels(int32_t shownFrame)
{
    std::lock_guard lock(mutex_);
    // With frames 10, 11 and 12 queued and 11 shown, record 11 is returned and 12 stays; when none
    // is due, the previous record is returned again.
    while (!queue_.empty() && queue_.front().frame <= shownFrame) {
        current_ = queue_.front();
        queue_.pop_front();
    }
    return current_;
}

LevelRecord PlaybackLevelMeter::current() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

size_t PlaybackLevelMeter::queuedRecords() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

int32_t PlaybackLevelMeter::holdFrames() const
{
    std::lock_guard lock(mutex_);
    // reset() gives both sides the same figures, so the first one answers for both.
    return meters_[0].holdFrames;
}

float PlaybackLevelMeter::decayPerFrame() const
{
    std::lock_guard lock(mutex_);
    return meters_[0].decay;
}

int32_t PlaybackLevelMeter::rmsWindowLength() const
{
    std::lock_guard lock(mutex_);
    return windows_[0].length;
}

} // namespace Render
