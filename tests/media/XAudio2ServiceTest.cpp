/*
 * Plays blocks of float samples through a voice and checks the service's bookkeeping around it.
 * createPlayer makes the engine and voices, submitBuffer queues blocks, and releasePlayedBuffers
 * frees those the voice is done with. The queue holds the blocks' memory and queuedBytes follows
 * its total, so both have to stay in step with what the voice still holds.
 */
#include "media/XAudio2Service.h"
#include "platform/audio/SourceVoice.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace Media;
using namespace std::chrono_literals;

namespace {

using ::Test::LogLines;

// A block of `frames` stereo float frames.
std::unique_ptr<System::AlignedBuffer> block(uint32_t frames, float value = 0.1f)
{
    auto buffer = std::make_unique<System::AlignedBuffer>();
    // A frame is two 4-byte floats, hence 8 bytes: 10 frames take 80.
    buffer->allocMemory(frames * 8);
    std::vector<float> samples(size_t(frames) * 2, value);
    std::memcpy(buffer->data(), samples.data(), buffer->size());
    return buffer;
}

} // namespace

TEST(XAudio2Service, MakesNothingUntilTheFirstPlayback)
{
    System::Singleton<XAudio2Service> scope;
    XAudio2Service* service = XAudio2Service::Get();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->engine, nullptr);
    EXPECT_EQ(service->masteringVoice, nullptr);
    EXPECT_EQ(service->sourceVoice, nullptr);

    // Without voices every call does nothing.
    LogLines log;
    service->play();
    service->stop();
    service->setVolume(50);
    service->clearBuffer();
    // A block is queued even without a voice, so the release below must not wait for one.
    service->submitBuffer(block(10));
    EXPECT_EQ(service->queue.size(), 1u);
    service->releasePlayedBuffers(); // no voice: every block goes
    EXPECT_EQ(service->queue.size(), 0u);
    EXPECT_EQ(service->queuedBytes, 0);
    EXPECT_FALSE(service->playing);
    EXPECT_TRUE(log.lines.empty());
}

TEST(XAudio2Service, CreatePlayerMakesVoicesOnceThenOnlyChangesTheRate)
{
    XAudio2Service service;
    service.createPlayer(48000);
    ASSERT_NE(service.engine, nullptr);
    ASSERT_NE(service.masteringVoice, nullptr);
    ASSERT_NE(service.sourceVoice, nullptr);
    EXPECT_EQ(service.sampleRate, 48000u);
    EXPECT_EQ(service.sourceVoice->sampleRate(), 48000u);
    Platform::Audio::SourceVoice* voice = service.sourceVoice.get();

    service.setVolume(30);
    // Playback has not started, so this block stays queued across the rate change.
    service.submitBuffer(block(4800));
    service.createPlayer(44100);
    EXPECT_EQ(service.sourceVoice.get(), voice);
    EXPECT_EQ(service.sampleRate, 44100u);
    EXPECT_EQ(voice->sampleRate(), 44100u);
    // The queue and the volume stay.
    EXPECT_EQ(service.queue.size(), 1u);
    EXPECT_FLOAT_EQ(voice->volume(), 0.3f);
    service.createPlayer(44100);
    EXPECT_EQ(service.sourceVoice.get(), voice);
}

TEST(XAudio2Service, AFailedStartLeavesNoVoices)
{
    LogLines log;
    XAudio2Service service;
    service.createPlayer(0); // no voice plays at rate 0
    EXPECT_TRUE(log.has("WARN|Media::XAudio2Service::createPlayer|audio player initialize failed."));
    EXPECT_EQ(service.sourceVoice, nullptr);
    EXPECT_EQ(service.masteringVoice, nullptr);
    EXPECT_NE(service.engine, nullptr); // kept for the next attempt
    service.play();
    EXPECT_FALSE(service.playing);
    service.createPlayer(22050);
    EXPECT_NE(service.sourceVoice, nullptr);
}

TEST(XAudio2Service, PlayStopAndVolume)
{
    XAudio2Service service;
    service.createPlayer(48000);
    // The log is captured from here on, so nothing createPlayer writes can count towards the two
    // lines expected below.
    LogLines log;
    service.stop(); // not playing: nothing logged, nothing called
    EXPECT_TRUE(log.lines.empty());
    service.play();
    EXPECT_TRUE(service.playing);
    EXPECT_TRUE(service.sourceVoice->started());
    // A second play while playing adds no line, which keeps the total at two.
    service.play();
    service.stop();
    EXPECT_FALSE(service.playing);
    EXPECT_FALSE(service.sourceVoice->started());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "INFO|Media::XAudio2Service::play|start audio player");
    EXPECT_EQ(log.lines[1], "INFO|Media::XAudio2Service::stop|stop audio player");

    // Percentages are clamped to 0 to 100 before being scaled: 150 gives 1.0, -5 gives 0.0 and 42
    // gives 0.42.
    for (auto [percent, volume] : {std::pair{150, 1.0f}, std::pair{-5, 0.0f}, std::pair{42, 0.42f}}) {
        service.setVolume(percent);
        EXPECT_FLOAT_EQ(service.sourceVoice->volume(), volume) << percent;
    }
}

TEST(XAudio2Service, PlayedBlocksAreFreedInOrder)
{
    XAudio2Service service;
    service.createPlayer(48000);
    // Two short blocks and a long one; the voice plays through the short
    // ones and is stopped inside the long one.
    service.submitBuffer(block(480));
    service.submitBuffer(block(960));
    service.submitBuffer(block(48000));
    service.submitBuffer(std::make_unique<System::AlignedBuffer>()); // empty: dropped
    service.submitBuffer(nullptr);
    EXPECT_EQ(service.queue.size(), 3u);
    EXPECT_EQ(service.queuedBytes, (480 + 960 + 48000) * 8);
    service.play();
    // The short blocks last (480 + 960) / 48000 s = 30 ms and the long one a full second, so the
    // wait ends with the long block still playing and stop lands inside it.
    ASSERT_TRUE(service.sourceVoice->waitForQueued(1, 10s));
    service.stop();
    EXPECT_EQ(service.sourceVoice->getState(false).buffersQueued, 1u);
    // The voice reports 1 block where the queue has 3, so the two oldest go and 48000 * 8 = 384000
    // bytes remain.
    service.releasePlayedBuffers();
    ASSERT_EQ(service.queue.size(), 1u);
    EXPECT_EQ(service.queue.front()->size(), 48000u * 8);
    EXPECT_EQ(service.queuedBytes, 48000 * 8);

    // Clearing empties both the queue and the voice, so the voice keeps no block whose memory is
    // gone.
    service.clearBuffer();
    EXPECT_TRUE(service.queue.empty());
    EXPECT_EQ(service.queuedBytes, 0);
    EXPECT_EQ(service.sourceVoice->getState().buffersQueued, 0u);
}
