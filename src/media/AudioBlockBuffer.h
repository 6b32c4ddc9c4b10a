#pragma once

#include "media/AudioBuffer.h"
#include "system/AlignedBuffer.h"

#include <cstdint>

namespace Media {

// Interleaved PCM as the file readers and input plug-ins deliver it; the
// used size of `bytes` is the byte count.
struct InterleavedAudio {
    static constexpr uint32_t FormatPcm = 1;
    static constexpr uint32_t FormatFloat = 3;

    System::AlignedBuffer bytes;
    uint32_t formatTag = FormatPcm;
    uint32_t sampleRate = 0;
    uint32_t frames = 0; // informative; the conversion counts from the bytes
    uint32_t bitsPerSample = 16;
    uint32_t channels = 2;
};

// One decoded block of source sound in planar float form, shared by the
// audio cache. Integer sources (16 or 24 bits) always become stereo; float
// mono stays mono. Any other format logs a warning and gives an empty stereo
// block instead of throwing, so one odd file never stops rendering.
class AudioBlockBuffer : public AudioBuffer {
public:
    AudioBlockBuffer() = default;
    explicit AudioBlockBuffer(const InterleavedAudio& source);
};

} // namespace Media
