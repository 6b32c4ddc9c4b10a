#pragma once

#include <cstdint>

namespace Media {

// The Windows WAVEFORMATEX by which AVI and WAV files describe a sound
// stream; the extra bytes (cbSize of them) follow it in the file.
struct __attribute__((packed)) WaveFormatEx {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};
static_assert(sizeof(WaveFormatEx) == 18);

} // namespace Media
