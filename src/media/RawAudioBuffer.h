#pragma once

#include "system/AlignedBuffer.h"

#include <cstdint>

namespace Media {

// Interleaved PCM handed to the writers and output plug-ins: left then right
// in each frame. The caller sets the format fields and the bytes per frame;
// AudioBuffer::convertTo fills the frames and the bytes.
struct RawAudioBuffer {
    static constexpr uint32_t FormatPcm = 1;
    static constexpr uint32_t FormatFloat = 3;

    System::AlignedBuffer bytes; // used size: frames * bytesPerFrame
    uint32_t frames = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t formatTag = FormatPcm;
    uint32_t bitsPerSample = 16;
    uint32_t channels = 2;
};

} // namespace Media
