// The waveform cache: summaries built in the background block by block
// from the audio cache, never waited for by the timeline, at most two
// builds queued, and no build while the machine is busy with playback.
#include "plugin/RiffWriter.h"

#include "cache/AudioCache.h"
#include "cache/WaveformCache.h"
#include "media/AudioBuffer.h"
#include "plugin/InputService.h"
#include "support/TempDir.h"
#include "sync/Event.h"
#include "system/Singleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Cache::WaveformCache;
constexpr uint32_t Rate = 8000;

// A stereo 16-bit file of `samples` samples per channel whose left channel
// is `left` and right channel is `right` throughout.
std::string constantWav(int64_t samples, int16_t left, int16_t right)
{
    RiffTest::WavLayout layout;
    layout.sampleRate = Rate;
    for (int64_t i = 0; i < samples; ++i) {
        RiffTest::put16(layout.data, uint16_t(left));
        RiffTest::put16(layout.data, uint16_t(right));
    }
    return RiffTest::makeWav(layout);
}

class WaveformCacheTest : public ::testing::Test {
protected:
    std::wstring write(const std::string& name, const std::string& bytes)
    {
        ::Test::writeFile(dir / name, bytes);
        return (dir / name).wstring();
    }

    // Asks until the build has run (each ask queues at most one build).
    WaveformCache::WaveformPtr build(const std::wstring& path)
    {
        if (auto done = waveforms.getWaveform(path, 0))
            return done;
        waveforms.cache().thread().waitAllTasks();
        return waveforms.getWaveform(path, 0);
    }

    ::Test::TempDir dir;
    System::Singleton<Plugin::InputService> inputScope;
    Cache::AudioCache audio;
    WaveformCache waveforms{audio};
};

} // namespace

TEST_F(WaveformCacheTest, SummaryHasOneBlockPerStartedSecondOfMinimaAndMaxima)
{
    // 2.5 seconds: 3 blocks, the last half silent. Left at +0.5 and right
    // at -0.25 give the columns' minimum and maximum over both channels.
    const std::wstring path = write("tone.wav", constantWav(Rate * 5 / 2, 16384, -8192));
    auto summary = build(path);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->columns, 3u * 128u);
    ASSERT_EQ(summary->bytes.size(), 3u * 256u);
    const auto byteOf = [](float v) { return uint8_t(std::clamp((v + 1.0f) * 128.0f, 0.0f, 255.0f)); };
    const uint8_t* bytes = summary->bytes.data();
    EXPECT_EQ(bytes[0], byteOf(-0.25f));
    EXPECT_EQ(bytes[1], byteOf(0.5f));
    EXPECT_EQ(bytes[2 * 256 + 0], byteOf(-0.25f)); // the first half of the last block has sound
    EXPECT_EQ(bytes[2 * 256 + 254], byteOf(0.0f)); // its last column is silence
    EXPECT_EQ(bytes[2 * 256 + 255], byteOf(0.0f));
    EXPECT_EQ(waveforms.cache().total(), 3u * 256u);
    EXPECT_EQ(waveforms.getWaveform(path, 0), summary);
}

TEST_F(WaveformCacheTest, UnreadableTracksStoreNothingAndLeaveNoRecord)
{
    const std::wstring cases[] = {write("fake.wav", std::string("RIFF\x04\0\0\0WAVE", 12)),
                                  write("text.wav", "plain text"), (dir / "missing.wav").wstring()};
    for (const auto& path : cases) {
        EXPECT_FALSE(build(path));
        waveforms.cache().thread().waitAllTasks();
        EXPECT_EQ(waveforms.cache().inFlightCount(), 0u);
        EXPECT_EQ(waveforms.cache().count(), 0u);
    }
}

TEST_F(WaveformCacheTest, NoBuildWhileBusyAndTheNextAskBuildsOnceIdle)
{
    const std::wstring path = write("busy.wav", constantWav(Rate, 100, 100));
    std::atomic<bool> playing{true};
    waveforms.setIdleCheck([&] { return !playing.load(); });
    EXPECT_FALSE(build(path));
    EXPECT_FALSE(waveforms.cache().isCached(Cache::CacheKey{path, 0}));
    playing = false;
    EXPECT_TRUE(build(path));
}

TEST_F(WaveformCacheTest, AskingNeverWaitsAndQueuesAtMostTwoBuilds)
{
    Sync::Event started, release;
    // The first build holds the loader thread until released.
    waveforms.setIdleCheck([&] {
        started.set();
        release.wait();
        return true;
    });
    const std::wstring first = write("a.wav", constantWav(Rate, 1, 1));
    EXPECT_FALSE(waveforms.getWaveform(first, 0));
    started.wait();
    std::wstring queued[4];
    for (int i = 0; i < 4; ++i) {
        queued[i] = write("q" + std::to_string(i) + ".wav", constantWav(Rate, 1, 1));
        EXPECT_FALSE(waveforms.getWaveform(queued[i], 0));
    }
    EXPECT_EQ(waveforms.cache().thread().taskCount(), 2u);
    release.set();
    waveforms.cache().thread().waitAllTasks();
    EXPECT_TRUE(waveforms.getWaveform(first, 0));
    EXPECT_TRUE(waveforms.getWaveform(queued[0], 0));
    EXPECT_TRUE(waveforms.getWaveform(queued[1], 0));
    EXPECT_FALSE(waveforms.cache().isCached(Cache::CacheKey{queued[2], 0}));
}

TEST_F(WaveformCacheTest, AbortMakesARunningBuildGiveUpAndLaterBuildsRun)
{
    const std::wstring path = write("long.wav", constantWav(Rate * 4, 1, 1));
    Sync::Event started, release;
    std::atomic<int> checks{0};
    waveforms.setIdleCheck([&] {
        if (checks++ == 0) {
            started.set();
            release.wait();
        }
        return true;
    });
    EXPECT_FALSE(waveforms.getWaveform(path, 0));
    started.wait();
    std::thread aborter([&] { waveforms.abortAndWait(); });
    // The build is held inside its first check; once the abort flag is up
    // the next check stops it.
    while (!waveforms.isAborting())
        std::this_thread::yield();
    release.set();
    aborter.join();
    EXPECT_FALSE(waveforms.cache().isCached(Cache::CacheKey{path, 0}));
    EXPECT_TRUE(build(path));
}
