/*
 * Feeds sound from a queue of caller-owned buffers to a sink that pulls it. Callers queue buffers
 * and start the voice; the sink's thread then calls render, which copies bytes out, pops finished
 * buffers and wakes waiters. One mutex guards the queue, the volume, the rate and the counters.
 * Calls into the sink are made after that mutex is released, since the sink may wait for a thread
 * that is itself waiting for it in render.
 */
#include "platform/audio/SourceVoice.h"

#include "platform/audio/Sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform::Audio {

namespace {

constexpr uint32_t FrameBytes = 8;
constexpr uint32_t MinRate = 1000;
constexpr uint32_t MaxRate = 768000;

} // namespace

SourceVoice::SourceVoice(uint32_t rate) : rate_(rate) {}

SourceVoice::~SourceVoice()
{
    // The sink goes first: once it is gone nothing reads the buffers.
    std::unique_ptr<Sink> sink;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock but destroyed after it: the sink's destructor waits for its
        // thread, which may still need the lock to finish a render.
        sink = std::move(sink_);
    }
    sink.reset();
}

void SourceVoice::attachSink(std::unique_ptr<Sink> sink, bool nullOutput)
{
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    nullOutput_ = nullOutput;
}

Result SourceVoice::start()
{
    Sink* sink;
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        sink = sink_.get();
    }
    // Sinks are called without the lock: their threads take it in render.
    if (sink)
        sink->setRunning(true);
    return Ok;
}

Result SourceVoice::stop()
{
    Sink* sink;
    {
        std::lock_guard lock(mutex_);
        started_ = false;
        sink = sink_.get();
    }
    if (sink)
        sink->setRunning(false);
    return Ok;
}

Result SourceVoice::setVolume(float volume)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(volume >= 0.0f) || volume > 16777216.0f)
        return fromErrno(EINVAL);
    std::lock_guard lock(mutex_);
    volume_ = volume;
    return Ok;
}

float SourceVoice::volume() const
{
    std::lock_guard lock(mutex_);
    return volume_;
}

Result SourceVoice::submitSourceBuffer(const void* data, uint32_t bytes)
{
    if (!data || bytes == 0)
        return fromErrno(EINVAL);
    std::lock_guard lock(mutex_);
    // Stores the pointer, not a copy of the sound; the offset counts the bytes already taken.
    queue_.push_back(Buffer{static_cast<const uint8_t*>(data), bytes, 0});
    return Ok;
}

Result SourceVoice::flushSourceBuffers()
{
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    // An emptied queue satisfies any waitForQueued, so waiters are woken as they are when a buffer
    // finishes.
    drained_.notify_all();
    return Ok;
}

VoiceState SourceVoice::getState(bool withSamplesPlayed) const
{
    std::lock_guard lock(mutex_);
    VoiceState state;
    state.buffersQueued = uint32_t(queue_.size());
    if (withSamplesPlayed)
        state.samplesPlayed = bytesPlayed_ / FrameBytes;
    return state;
}

Result SourceVoice::setSourceSampleRate(uint32_t rate)
{
    if (rate < MinRate || rate > MaxRate)
        return fromErrno(EINVAL);
    Sink* sink;
    {
        std::lock_guard lock(mutex_);
        // An unchanged rate leaves the sink alone; the Qt sink would otherwise tear down and
        // rebuild its stream.
        if (rate == rate_)
            return Ok;
        rate_ = rate;
        sink = sink_.get();
    }
    if (sink)
        sink->setSampleRate(rate);
    return Ok;
}

uint32_t SourceVoice::sampleRate() const
{
    std::lock_guard lock(mutex_);
    return rate_;
}

bool SourceVoice::started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

bool SourceVoice::waitForQueued(uint32_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Returns at once when the queue is already short enough; a count of 0 waits for it to be
    // empty.
    return drained_.wait_for(lock, timeout, [&] { return queue_.size() <= count; });
}

uint32_t SourceVoice::render(float* out, uint32_t frames)
{
    uint8_t* target = reinterpret_cast<uint8_t*>(out);
    const size_t wanted = size_t(frames) * FrameBytes;
    size_t written = 0;
    bool finished = false;
    float volume;
    {
        std::lock_guard lock(mutex_);
        volume = volume_;
        // A stopped voice takes nothing but keeps its queue and offsets, so start resumes where it
        // left off.
        while (started_ && written < wanted && !queue_.empty()) {
            Buffer& front = queue_.front();
            // One request may span buffers: with 800 bytes wanted and 300 left in the front
            // buffer, this takes 300, pops it, then takes up to 500 from the next.
            const size_t take = std::min<size_t>(front.bytes - front.offset, wanted - written);
            std::memcpy(target + written, front.data + front.offset, take);
            front.offset += uint32_t(take);
            written += take;
            if (front.offset >= front.bytes) {
                queue_.pop_front();
                finished = true;
            }
        }
        // Counted in bytes so that split frames add up: two takes of 12 bytes make 3 frames, not 1
        // and 1. Flushed bytes are not counted.
        bytesPlayed_ += written;
    }
    if (finished)
        drained_.notify_all();
    // A frame cut between two buffers is whole again here; the tail of the
    // request is silence.
    std::memset(target + written, 0, wanted - written);
    if (volume != 1.0f) {
        // Rounds up to whole floats, so 10 bytes written scale 3 samples; the silence after them
        // needs no scaling.
        const uint32_t samples = uint32_t((written + 3) / 4);
        for (uint32_t i = 0; i < samples; ++i)
            out[i] *= volume;
    }
    return uint32_t(written / FrameBytes);
}

} // namespace Platform::Audio
