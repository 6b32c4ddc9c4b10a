// The playback level meter on its own: its settings from the scene rate,
// peaks with decay and hold, the RMS window and the display's queue.
#include "media/AudioBuffer.h"
#include "render/PlaybackLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Render::LevelRecord;
using Render::PlaybackLevelMeter;

Media::AudioBuffer constant(float left, float right, uint32_t samples = 1600, int32_t channels = 2)
{
    Media::AudioBuffer buffer;
    buffer.allocate(samples, channels);
    for (uint32_t i = 0; i < samples; ++i) {
        buffer.getChannel(false)[i] = left;
        if (channels == 2)
            buffer.getChannel(true)[i] = right;
    }
    return buffer;
}

LevelRecord last(PlaybackLevelMeter& meter) { return meter.takeLevels(1 << 30); }

TEST(LevelMeter, SettingsFollowTheSceneRate)
{
    struct Case {
        int rate, scale;
        float decay;
        int hold, window;
    };
    for (const Case& c : {Case{30, 1, 2.0f, 90, 12}, Case{30000, 1001, 2.0f, 90, 12}, Case{24, 1, 2.5f, 72, 10},
                          Case{1, 3, 60.0f, 1, 1}, Case{0, 0, 60.0f, 3, 1}}) {
        PlaybackLevelMeter meter;
        meter.reset(c.rate, c.scale);
        EXPECT_FLOAT_EQ(c.decay, meter.decayPerFrame()) << c.rate << "/" << c.scale;
        EXPECT_EQ(c.hold, meter.holdFrames()) << c.rate << "/" << c.scale;
        EXPECT_EQ(c.window, meter.rmsWindowLength()) << c.rate << "/" << c.scale;
    }
}

TEST(LevelMeter, SilenceNegativeSamplesAndMono)
{
    PlaybackLevelMeter meter;
    meter.reset(30, 1);
    meter.measure(0, constant(0.0f, 0.0f));
    LevelRecord r = last(meter);
    for (float v : r.levels)
        EXPECT_FLOAT_EQ(-60.0f, v);

    // Negative samples never raise the peak, but they carry energy.
    meter.reset(30, 1);
    meter.measure(0, constant(-0.5f, 0.25f));
    r = last(meter);
    EXPECT_FLOAT_EQ(-60.0f, r.levels[LevelRecord::Level]);
    EXPECT_FLOAT_EQ(-60.0f, r.levels[LevelRecord::Peak]);
    // One frame of 0.25 mean square in a window of 12.
    EXPECT_NEAR(20.0 * std::log10(std::sqrt(0.25 / 12.0)), r.levels[LevelRecord::Rms], 1e-4);
    EXPECT_NEAR(20.0 * std::log10(0.25), r.levels[4 + LevelRecord::Level], 1e-4);
    EXPECT_FLOAT_EQ(-60.0f, r.levels[LevelRecord::Unused]);
    EXPECT_FLOAT_EQ(-60.0f, r.levels[4 + LevelRecord::Unused]);

    // A mono buffer measures its one channel for both sides.
    meter.reset(30, 1);
    meter.measure(0, constant(0.5f, 0.0f, 1600, 1));
    r = last(meter);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(r.levels[i], r.levels[4 + i]) << i;
    EXPECT_NEAR(20.0 * std::log10(0.5), r.levels[LevelRecord::Level], 1e-4);

    // An empty buffer is silence, not a division by zero.
    meter.reset(30, 1);
    meter.measure(0, Media::AudioBuffer());
    EXPECT_FLOAT_EQ(-60.0f, last(meter).levels[LevelRecord::Rms]);
}

TEST(LevelMeter, LevelDecaysWhileThePeakIsHeld)
{
    PlaybackLevelMeter meter;
    meter.reset(30, 1); // 2 dB a frame, 90 frames of hold
    meter.measure(0, constant(1.0f, 1.0f));
    std::vector<LevelRecord> records{last(meter)};
    for (int f = 1; f <= 95; ++f) {
        meter.measure(f, constant(0.0f, 0.0f));
        records.push_back(last(meter));
    }
    EXPECT_FLOAT_EQ(0.0f, records[0].levels[LevelRecord::Level]);
    EXPECT_FLOAT_EQ(-2.0f, records[1].levels[LevelRecord::Level]);
    EXPECT_FLOAT_EQ(-20.0f, records[10].levels[LevelRecord::Level]);
    EXPECT_FLOAT_EQ(-60.0f, records[30].levels[LevelRecord::Level]);
    // Held for 90 frames, then it follows the level.
    EXPECT_FLOAT_EQ(0.0f, records[90].levels[LevelRecord::Peak]);
    EXPECT_FLOAT_EQ(records[91].levels[LevelRecord::Level], records[91].levels[LevelRecord::Peak]);
    EXPECT_FLOAT_EQ(-60.0f, records[95].levels[4 + LevelRecord::Peak]);
}

TEST(LevelMeter, DisplayTakesRecordsUpToTheShownFrame)
{
    PlaybackLevelMeter meter;
    meter.reset(30, 1);
    for (int f = 10; f < 15; ++f)
        meter.measure(f, constant(0.1f * float(f - 9), 0.0f));
    EXPECT_EQ(0, meter.takeLevels(9).frame); // nothing due: the current record stays
    EXPECT_EQ(12, meter.takeLevels(12).frame);
    EXPECT_EQ(2u, meter.queuedRecords());
    EXPECT_NEAR(20.0 * std::log10(0.3), meter.current().levels[LevelRecord::Level], 1e-4);

    meter.clear();
    EXPECT_EQ(0u, meter.queuedRecords());
    for (float v : meter.current().levels)
        EXPECT_FLOAT_EQ(-60.0f, v);
    // Cleared meters start again from the floor.
    meter.measure(20, constant(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(-60.0f, last(meter).levels[LevelRecord::Peak]);
}

} // namespace
