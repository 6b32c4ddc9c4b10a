/*
 * Holds the storage and the sample loops of planar float sound. allocate fixes the sample and
 * channel counts that the other methods take their bounds from, and getChannel is where a mono
 * buffer's second channel falls back to its first, so mixing, copying and conversion need no mono
 * case of their own. convertTo checks the caller's target format, sizes the output, and then runs
 * one of three interleaving loops.
 */
#include "media/AudioBuffer.h"

#include "media/AudioClones.h"
#include "media/RawAudioBuffer.h"
#include "system/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace Media {

namespace {

// Bytes of one channel: whole groups of 8 floats.
uint64_t channelBytes(uint32_t samples)
{
    // 5 samples need 20 bytes; 20 + 31 is 51, and clearing the low five bits gives 32. The sum is
    // made in 64 bits so that a huge sample count cannot wrap before allocate checks it.
    return (uint64_t(samples) * 4 + 31) & ~uint64_t(31);
}

PLOMER2_AUDIO_CLONES
void mixChannel(float* destination, const float* source, float gain, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = std::fma(gain, source[i], destination[i]);
}

inline int16_t toInt16(float sample)
{
    float value = sample * 32768.0f;
    // NaN becomes silence; everything else saturates, then rounds to the
    // nearest integer with ties to even (the processor's default mode).
    if (!(value == value))
        return 0;
    // The clamp must come before the cast, as converting an out-of-range float to an integer is
    // undefined. A sample of 1.0 scales to 32768 and is cut to 32767, while -1.0 gives exactly
    // -32768.
    value = std::min(std::max(value, -32768.0f), 32767.0f);
    return static_cast<int16_t>(std::nearbyint(value));
}

PLOMER2_AUDIO_CLONES
void interleaveInt16(int16_t* out, const float* l, const float* r, uint32_t count, uint32_t stride)
{
    // The stride counts int16 elements, not bytes; elements beyond the first two of each frame are
    // left as they were.
    for (uint32_t i = 0; i < count; ++i) {
        out[size_t(i) * stride] = toInt16(l[i]);
        out[size_t(i) * stride + 1] = toInt16(r[i]);
    }
}

PLOMER2_AUDIO_CLONES
void interleaveFloat(float* out, const float* l, const float* r, uint32_t count, uint32_t stride)
{
    for (uint32_t i = 0; i < count; ++i) {
        out[size_t(i) * stride] = l[i];
        out[size_t(i) * stride + 1] = r[i];
    }
}

PLOMER2_AUDIO_CLONES
void sumToMono(float* out, const float* l, const float* r, uint32_t count, uint32_t stride)
{
    for (uint32_t i = 0; i < count; ++i)
        out[size_t(i) * stride] = l[i] + r[i];
}

void zero(float* data, uint32_t from, uint32_t count)
{
    if (data && count > 0)
        std::memset(data + from, 0, size_t(count) * sizeof(float));
}

} // namespace

void AudioBuffer::allocate(uint32_t sampleCount, int32_t channelCount)
{
    uint64_t bytes = channelBytes(sampleCount);
    // allocMemory is given a 32-bit size, so a larger one is refused here, before any member has
    // changed.
    if (bytes > UINT32_MAX)
        throw System::Exception::systemError("System::AlignedBuffer::allocMemory", ENOMEM);
    channels = channelCount == 2 ? 2 : 1;
    samples = sampleCount;
    left.allocMemory(static_cast<uint32_t>(bytes));
    if (channels == 2)
        right.allocMemory(static_cast<uint32_t>(bytes));
    else
        right = System::AlignedBuffer();
}

void AudioBuffer::clear()
{
    // Covers the buffer's full size, including the padding after the last sample, whereas
    // clearFrom stops at the sample count.
    if (left.data())
        std::memset(left.data(), 0, left.size());
    if (channels == 2 && right.data())
        std::memset(right.data(), 0, right.size());
}

void AudioBuffer::clearFrom(uint32_t index)
{
    if (index >= samples)
        return;
    // The early return above guarantees index < samples, so this unsigned subtraction cannot wrap.
    zero(getChannel(false), index, samples - index);
    if (channels == 2)
        zero(getChannel(true), index, samples - index);
}

std::unique_ptr<AudioBuffer> AudioBuffer::clone() const
{
    auto copy = std::make_unique<AudioBuffer>();
    // Cloning a default-constructed buffer gives a channel count of 1 instead of 0, because
    // allocate turns every count but 2 into 1.
    copy->allocate(samples, channels);
    if (samples > 0) {
        std::memcpy(copy->left.data(), left.data(), size_t(samples) * sizeof(float));
        if (channels == 2)
            std::memcpy(copy->right.data(), right.data(), size_t(samples) * sizeof(float));
    }
    return copy;
}

uint32_t AudioBuffer::copyFrom(uint32_t index, const AudioBuffer& source, uint32_t begin, uint32_t end)
{
    // A range past either buffer is cut rather than read or written beyond
    // its memory.
    end = std::min(end, source.samples);
    // Both tests must come before the unsigned subtractions below, which would wrap for a reversed
    // range or an index past the end.
    if (begin >= end || index >= samples)
        return std::min(index, samples);
    // With 100 samples here, index 90 and a source range of 20 to 50, this is min(30, 10) = 10,
    // and the method returns 100.
    uint32_t count = std::min(end - begin, samples - index);
    // Channel 0 then channel 1, each through the mono rule: a mono
    // destination is written twice and keeps the source's second channel.
    std::memmove(getChannel(false) + index, source.getChannel(false) + begin, size_t(count) * sizeof(float));
    // memmove allows the two ranges to overlap, as they can when a buffer is copied onto itself.
    std::memmove(getChannel(true) + index, source.getChannel(true) + begin, size_t(count) * sizeof(float));
    return index + count;
}

void AudioBuffer::mix(const AudioBuffer& source, float leftGain, float rightGain)
{
    uint32_t count = std::min(samples, source.samples);
    if (count == 0)
        return;
    mixChannel(getChannel(false), source.getChannel(false), leftGain, count);
    mixChannel(getChannel(true), source.getChannel(true), rightGain, count);
}

void AudioBuffer::convertTo(RawAudioBuffer& raw) const
{
    const uint32_t tag = raw.formatTag;
    const uint32_t bits = raw.bitsPerSample;
    const uint32_t outChannels = raw.channels;
    const bool int16Stereo = tag == RawAudioBuffer::FormatPcm && bits == 16 && outChannels == 2;
    const bool floatStereo = tag == RawAudioBuffer::FormatFloat && bits == 32 && outChannels == 2;
    const bool floatMono = tag == RawAudioBuffer::FormatFloat && bits == 32 && outChannels == 1;
    if (!int16Stereo && !floatStereo && !floatMono)
        throw System::Exception::messageFormat("Media::AudioBuffer::convertTo", "audio format not supported.",
                                               L"format = %d, bit = %d, ch = %d", int(tag), int(bits),
                                               int(outChannels));
    // The caller's frame size is the stride; one smaller than a frame of
    // the format would write past the buffer, so it is refused.
    const uint32_t frameBytes = outChannels * bits / 8;
    // The remainder test keeps the stride a whole number of samples: for 16-bit stereo, 4 and 6
    // bytes per frame pass but 5 is refused.
    if (raw.bytesPerFrame < frameBytes || raw.bytesPerFrame % (bits / 8) != 0)
        throw System::Exception::messageFormat("Media::AudioBuffer::convertTo", "audio format not supported.",
                                               L"format = %d, bit = %d, ch = %d, bytes per frame = %u", int(tag),
                                               int(bits), int(outChannels), raw.bytesPerFrame);

    uint64_t used = uint64_t(samples) * raw.bytesPerFrame;
    // Rounds up to a multiple of 64: 10 frames of 4 bytes use 40 bytes and ask for 64. Checking
    // this larger value against the 32-bit limit covers the used size as well.
    uint64_t capacity = (used + 63) & ~uint64_t(63);
    if (capacity > UINT32_MAX)
        throw System::Exception::systemError("System::AlignedBuffer::allocMemory", ENOMEM);
    raw.frames = samples;
    raw.bytes.allocMemory(static_cast<uint32_t>(capacity));
    // Sets the size to the bytes really used, after the request for the rounded capacity; the
    // memset below and the receiver of the buffer go by this size.
    raw.bytes.allocMemory(static_cast<uint32_t>(used));
    if (samples == 0)
        return;

    const float* l = getChannel(false);
    // For a mono buffer this is the same pointer as l, so stereo output repeats the channel and
    // mono output adds it to itself: 0.25 becomes 0.5.
    const float* r = getChannel(true);
    const uint32_t stride = raw.bytesPerFrame / (bits / 8);
    // Frames wider than the format have gaps that the loops skip, so they are zeroed first. With 8
    // bytes per frame in 16-bit stereo the stride is 4, and elements 2 and 3 of each frame stay 0.
    if (raw.bytesPerFrame > frameBytes)
        std::memset(raw.bytes.data(), 0, raw.bytes.size());
    if (int16Stereo)
        interleaveInt16(reinterpret_cast<int16_t*>(raw.bytes.data()), l, r, samples, stride);
    else if (floatStereo)
        interleaveFloat(reinterpret_cast<float*>(raw.bytes.data()), l, r, samples, stride);
    else
        sumToMono(reinterpret_cast<float*>(raw.bytes.data()), l, r, samples, stride);
}

float* AudioBuffer::getChannel(bool second)
{
    return reinterpret_cast<float*>(second && channels == 2 ? right.data() : left.data());
}

const float* AudioBuffer::getChannel(bool second) const
{
    return reinterpret_cast<const float*>(second && channels == 2 ? right.data() : left.data());
}

} // namespace Media
