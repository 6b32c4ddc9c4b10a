#pragma once

#include "platform/audio/Result.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace Platform::Audio {

class Sink;

struct VoiceState {
    uint32_t buffersQueued = 0; // including the one being played
    uint64_t samplesPlayed = 0; // frames taken since the voice was made
};

// A voice playing interleaved 32-bit float stereo at a set rate from a queue
// of caller-owned buffers, as an XAudio2 source voice does. A buffer is
// counted as queued until its last frame has been taken by the output; its
// memory must stay valid until then. The output never reads a buffer after
// flushSourceBuffers or the voice's destruction has returned. All calls are
// thread-safe.
class SourceVoice {
public:
    explicit SourceVoice(uint32_t rate);
    ~SourceVoice();
    SourceVoice(const SourceVoice&) = delete;
    SourceVoice& operator=(const SourceVoice&) = delete;

    Result start();
    Result stop();
    Result setVolume(float volume);
    float volume() const;
    Result submitSourceBuffer(const void* data, uint32_t bytes);
    Result flushSourceBuffers();
    // The queue length, and with `withSamplesPlayed` the frame count.
    VoiceState getState(bool withSamplesPlayed = true) const;
    Result setSourceSampleRate(uint32_t rate);
    uint32_t sampleRate() const;
    bool started() const;
    // Whether sound goes nowhere (no output device).
    bool nullOutput() const { return nullOutput_; }

    // Waits until at most `count` buffers are queued; false on timeout.
    bool waitForQueued(uint32_t count, std::chrono::milliseconds timeout) const;

    // Gives the voice its output, once, right after construction.
    void attachSink(std::unique_ptr<Sink> sink, bool nullOutput);

    // Called by the sinks: writes `frames` stereo frames to `out` (silence
    // where the queue runs dry or the voice is stopped) and returns how
    // many came from the queue.
    uint32_t render(float* out, uint32_t frames);

private:
    struct Buffer {
        const uint8_t* data;
        uint32_t bytes;
        uint32_t offset;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable drained_;
    std::deque<Buffer> queue_;
    bool started_ = false;
    float volume_ = 1.0f;
    uint32_t rate_ = 0;
    uint64_t bytesPlayed_ = 0;
    bool nullOutput_ = true;
    std::unique_ptr<Sink> sink_;
};

} // namespace Platform::Audio
