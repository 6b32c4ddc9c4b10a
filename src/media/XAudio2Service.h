#pragma once

#include "system/AlignedBuffer.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Platform::Audio {
class Engine;
class MasteringVoice;
class SourceVoice;
} // namespace Platform::Audio

namespace Media {

// The program's one sound output: an engine with one output (mastering)
// voice and one source voice playing 32-bit float stereo at the scene's
// rate. A counted singleton (System::Singleton<Media::XAudio2Service>) made
// empty at start-up: nothing touches the sound system until the player's
// first createPlayer.
//
// The player (main thread) submits blocks of interleaved float stereo
// (left, right; 8 bytes a frame) and reads `queue`, `queuedBytes`,
// `playing` and the source voice's state to pace itself. A block stays in
// the queue, owned here, until the voice no longer counts it as queued.
class XAudio2Service {
public:
    static XAudio2Service* Get();

    XAudio2Service();
    ~XAudio2Service();
    XAudio2Service(const XAudio2Service&) = delete;
    XAudio2Service& operator=(const XAudio2Service&) = delete;

    // Makes the service ready to play at `sampleRate`, or only changes the
    // rate of the existing voice. Never throws: a failure is logged and
    // leaves the service without voices, so later calls do nothing.
    void createPlayer(uint32_t sampleRate);
    void play();
    void stop();
    // 0 to 100 percent (clamped), applied at once.
    void setVolume(int32_t percent);
    // Keeps the block and queues it on the voice. A block the voice refuses
    // is freed and the error thrown; an empty block is dropped.
    void submitBuffer(std::unique_ptr<System::AlignedBuffer> block);
    void pushQueuedBuffer(std::unique_ptr<System::AlignedBuffer> block);
    // Frees the blocks the voice has finished (every block without a voice).
    void releasePlayedBuffers();
    // Drops everything queued on the voice and frees every block.
    void clearBuffer();

    std::deque<std::unique_ptr<System::AlignedBuffer>> queue;
    int64_t queuedBytes = 0;
    std::unique_ptr<Platform::Audio::Engine> engine;
    std::unique_ptr<Platform::Audio::MasteringVoice> masteringVoice;
    std::unique_ptr<Platform::Audio::SourceVoice> sourceVoice;
    uint32_t sampleRate = 0;
    bool playing = false;

private:
    void initialize();
    void releaseVoices();
};

} // namespace Media
