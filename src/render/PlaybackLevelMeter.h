#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Media {
class AudioBuffer;
}

namespace Render {

// One frame's levels for the meter display, in dB: for the left and then
// the right channel the decaying peak, the RMS over the window, the held
// peak and an unused fourth value (always the floor).
struct LevelRecord {
    static constexpr float floor = -60.0f;
    enum Index { Level = 0, Rms = 1, Peak = 2, Unused = 3, RightOffset = 4 };

    int32_t frame = 0;
    std::array<float, 8> levels{floor, floor, floor, floor, floor, floor, floor, floor};
};

// The volume meter of playback: sound measured frame by frame on the sound
// worker, queued with its frame numbers and taken by the display as those
// frames are shown. Every member is guarded by one lock.
class PlaybackLevelMeter {
public:
    // -60 for silence, otherwise 20 log10(x) limited to -60 .. 60.
    static float toDecibel(double amplitude);

    // At every start of playback: decay of 60 dB a second, a held peak of
    // three seconds and an RMS window of 0.4 seconds at the scene's rate.
    void reset(int32_t rate, int32_t scale);
    // At stop and on a sound underrun: the queue emptied and every level
    // back to the floor.
    void clear();
    // The sound of frame `frame`; a mono buffer counts for both sides.
    void measure(int32_t frame, const Media::AudioBuffer& buffer);
    // The display: drops the queued records of frames up to `shownFrame`
    // and makes the last one dropped the current record, which it returns.
    LevelRecord takeLevels(int32_t shownFrame);

    LevelRecord current() const;
    size_t queuedRecords() const;
    int32_t holdFrames() const;
    float decayPerFrame() const;
    int32_t rmsWindowLength() const;

private:
    struct PeakMeter {
        float peak = LevelRecord::floor;
        float level = LevelRecord::floor;
        float decay = 0.0f;
        int32_t holdStart = 0;
        int32_t holdFrames = 1;
    };
    struct RmsWindow {
        int32_t index = 0;
        int32_t length = 1;
        std::vector<float> values = std::vector<float>(1, 0.0f);
    };

    mutable std::mutex mutex_;
    LevelRecord current_;
    std::array<PeakMeter, 2> meters_;
    std::array<RmsWindow, 2> windows_;
    std::deque<LevelRecord> queue_;
};

} // namespace Render
