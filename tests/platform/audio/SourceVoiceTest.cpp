#include "platform/audio/Engine.h"
#include "platform/audio/MasteringVoice.h"
#include "platform/audio/SoundFile.h"
#include "platform/audio/SourceVoice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace Platform::Audio;
using namespace std::chrono_literals;

namespace {

// Interleaved stereo frames whose left sample is the frame number from
// `first` on and whose right sample is its negative.
std::vector<float> ramp(uint32_t frames, float first)
{
    std::vector<float> out(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        out[i * 2] = first + float(i);
        out[i * 2 + 1] = -(first + float(i));
    }
    return out;
}

} // namespace

TEST(SourceVoice, RenderTakesBuffersInOrderAcrossTheirEdges)
{
    SourceVoice voice(48000); // no sink: the test pulls by hand
    auto a = ramp(3, 0.0f), b = ramp(5, 3.0f);
    ASSERT_EQ(voice.submitSourceBuffer(a.data(), uint32_t(a.size() * 4)), Ok);
    ASSERT_EQ(voice.submitSourceBuffer(b.data(), uint32_t(b.size() * 4)), Ok);
    EXPECT_EQ(voice.getState().buffersQueued, 2u);

    // Stopped: silence and nothing taken.
    std::vector<float> out(8, 7.0f);
    EXPECT_EQ(voice.render(out.data(), 4), 0u);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));

    voice.start();
    EXPECT_TRUE(voice.started());
    EXPECT_EQ(voice.render(out.data(), 4), 4u);
    EXPECT_EQ(out, (std::vector<float>{0, -0, 1, -1, 2, -2, 3, -3}));
    EXPECT_EQ(voice.getState().buffersQueued, 1u); // the first is done
    EXPECT_EQ(voice.getState().samplesPlayed, 4u);

    ASSERT_EQ(voice.setVolume(0.5f), Ok);
    std::vector<float> tail(12, 7.0f);
    EXPECT_EQ(voice.render(tail.data(), 6), 4u); // the queue runs dry: silence after it
    EXPECT_EQ(tail, (std::vector<float>{2, -2, 2.5f, -2.5f, 3, -3, 3.5f, -3.5f, 0, 0, 0, 0}));
    EXPECT_EQ(voice.getState().buffersQueued, 0u);
    EXPECT_EQ(voice.getState(false).samplesPlayed, 0u); // not asked for
    EXPECT_EQ(voice.getState(true).samplesPlayed, 8u);

    EXPECT_NE(voice.submitSourceBuffer(nullptr, 8), Ok);
    EXPECT_NE(voice.submitSourceBuffer(a.data(), 0), Ok);
    EXPECT_NE(voice.setVolume(-1.0f), Ok);
    EXPECT_NE(voice.setSourceSampleRate(0), Ok);
    EXPECT_EQ(voice.setSourceSampleRate(44100), Ok);
    EXPECT_EQ(voice.sampleRate(), 44100u);
}

TEST(SourceVoice, FlushForgetsEveryBuffer)
{
    SourceVoice voice(48000);
    auto a = ramp(100, 0.0f);
    voice.submitSourceBuffer(a.data(), uint32_t(a.size() * 4));
    voice.submitSourceBuffer(a.data(), uint32_t(a.size() * 4));
    voice.start();
    std::vector<float> out(20);
    voice.render(out.data(), 10); // part of the first
    ASSERT_EQ(voice.flushSourceBuffers(), Ok);
    EXPECT_EQ(voice.getState().buffersQueued, 0u);
    EXPECT_EQ(voice.render(out.data(), 10), 0u);
    EXPECT_TRUE(voice.waitForQueued(0, 0ms));
}

TEST(NullOutput, ConsumesAtRealTimeSpeedWhileStarted)
{
    std::unique_ptr<Engine> engine;
    ASSERT_EQ(Engine::create(engine), Ok);
    std::unique_ptr<MasteringVoice> master;
    ASSERT_EQ(engine->createMasteringVoice(master), Ok);
    ASSERT_TRUE(master->isNull()); // no application object here
    std::unique_ptr<SourceVoice> voice;
    EXPECT_NE(engine->createSourceVoice(*master, 10, voice), Ok);
    ASSERT_EQ(engine->createSourceVoice(*master, 48000, voice), Ok);
    ASSERT_TRUE(voice->nullOutput());

    // Three 50 ms buffers.
    std::vector<float> block = ramp(2400, 0.0f);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(voice->submitSourceBuffer(block.data(), uint32_t(block.size() * 4)), Ok);
    const auto begin = std::chrono::steady_clock::now();
    voice->start();
    ASSERT_TRUE(voice->waitForQueued(2, 10s));
    ASSERT_TRUE(voice->waitForQueued(0, 10s));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(voice->getState().samplesPlayed, 7200u);
    // Not faster than the sound lasts (150 ms).
    EXPECT_GE(elapsed, 0.14);

    // A stopped voice keeps its buffer while another voice plays on.
    voice->stop();
    ASSERT_EQ(voice->submitSourceBuffer(block.data(), uint32_t(block.size() * 4)), Ok);
    std::unique_ptr<SourceVoice> clock;
    ASSERT_EQ(engine->createSourceVoice(*master, 48000, clock), Ok);
    ASSERT_EQ(clock->submitSourceBuffer(block.data(), uint32_t(block.size() * 4)), Ok);
    clock->start();
    ASSERT_TRUE(clock->waitForQueued(0, 10s));
    EXPECT_EQ(voice->getState().buffersQueued, 1u);
    EXPECT_EQ(voice->getState().samplesPlayed, 7200u);
    voice.reset(); // ends its thread with a buffer still queued
}

TEST(SoundFile, MissingFilesFailAndReadableFilesPlayNowhere)
{
    ::Test::TempDir dir;
    EXPECT_FALSE(playSoundFile((dir.path() / "none.wav").wstring()));
    EXPECT_FALSE(playSoundFile(dir.path().wstring())); // a folder is no sound
    ::Test::writeFile(dir / "done.wav", "RIFF....WAVE");
    EXPECT_TRUE(playSoundFile((dir.path() / "done.wav").wstring()));
}
