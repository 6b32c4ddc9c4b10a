#pragma once

#include <cstdint>

namespace Platform::Codec {

// The fields of a WAVEFORMATEX that the decoders need, with its extra bytes
// (codec set-up data, or the WAVE_FORMAT_EXTENSIBLE block).
struct AudioFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    const uint8_t* extra = nullptr;
    uint32_t extraSize = 0;
};

inline constexpr uint16_t FormatPcm = 1;
inline constexpr uint16_t FormatFloat = 3;
inline constexpr uint16_t FormatExtensible = 0xFFFE;

} // namespace Platform::Codec
