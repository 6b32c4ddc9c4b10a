/*
 * Turns interleaved sound bytes into planar float channels. The constructor picks a path by format
 * tag, bit depth and channel count, sizes the channels through allocate from the whole frames
 * found in the bytes, and then fills them with a conversion loop or a plain copy.
 */
#include "media/AudioBlockBuffer.h"

#include "media/AudioClones.h"
#include "system/Log.h"

#include <cstring>

namespace Media {

namespace {

PLOMER2_AUDIO_CLONES
void splitFloat(const uint8_t* in, float* l, float* r, uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i) {
        // memcpy reads the float from a byte address without relying on its alignment.
        std::memcpy(&l[i], in + size_t(i) * 8, 4);
        std::memcpy(&r[i], in + size_t(i) * 8 + 4, 4);
    }
}

PLOMER2_AUDIO_CLONES
void fromInt16(const uint8_t* in, float* l, float* r, uint32_t frames, uint32_t channels)
{
    // Maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    constexpr float scale = 1.0f / 32768.0f;
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t a, b;
        std::memcpy(&a, in + size_t(i) * 2 * channels, 2);
        if (channels == 2)
            std::memcpy(&b, in + size_t(i) * 4 + 2, 2);
        else
            b = a;
        l[i] = float(a) * scale;
        r[i] = float(b) * scale;
    }
}

// The three bytes go to the top of a signed 32-bit integer, which carries
// the sign; 2^-31 then scales it to full range.
inline float int24(const uint8_t* p)
{
    // The bytes FF FF FF become 0xFFFFFF00, which is -256 as a signed number; scaled, that is
    // -2^-23, one 24-bit step below zero.
    int32_t value = static_cast<int32_t>((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24));
    return float(value) * (1.0f / 2147483648.0f);
}

PLOMER2_AUDIO_CLONES
void fromInt24(const uint8_t* in, float* l, float* r, uint32_t frames, uint32_t channels)
{
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* frame = in + size_t(i) * 3 * channels;
        l[i] = int24(frame);
        r[i] = channels == 2 ? int24(frame + 3) : l[i];
    }
}

} // namespace

AudioBlockBuffer::AudioBlockBuffer(const InterleavedAudio& source)
{
    const uint32_t tag = source.formatTag;
    const uint32_t bits = source.bitsPerSample;
    const uint32_t sourceChannels = source.channels;
    const uint32_t byteCount = source.bytes.size();
    const uint8_t* in = source.bytes.data();

    if (tag == InterleavedAudio::FormatFloat && bits == 32 && (sourceChannels == 1 || sourceChannels == 2)) {
        const uint32_t frames = byteCount / (4 * sourceChannels);
        allocate(frames, int32_t(sourceChannels));
        if (frames == 0)
            return;
        if (sourceChannels == 2)
            splitFloat(in, getChannel(false), getChannel(true), frames);
        else
            std::memcpy(getChannel(false), in, size_t(frames) * 4);
        return;
    }
    if (tag == InterleavedAudio::FormatPcm && (bits == 16 || bits == 24) &&
        (sourceChannels == 1 || sourceChannels == 2)) {
        // The division drops a partial last frame: 24-bit stereo has 6 bytes per frame, so 100
        // bytes give 16 frames and the last 4 bytes are ignored.
        const uint32_t frames = byteCount / (bits / 8 * sourceChannels);
        // Stereo even for a mono source, because the converters write both channels; in a mono
        // buffer the two pointers would be the same.
        allocate(frames, 2);
        if (frames == 0)
            return;
        if (bits == 16)
            fromInt16(in, getChannel(false), getChannel(true), frames, sourceChannels);
        else
            fromInt24(in, getChannel(false), getChannel(true), frames, sourceChannels);
        return;
    }
    System::Log::warn("Media::AudioBlockBuffer::AudioBlockBuffer", "can not convert audio data. format=%d bit=%d channel=%d",
                      int(tag), int(bits), int(sourceChannels));
    allocate(0, 2);
}

} // namespace Media
