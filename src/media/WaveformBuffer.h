#pragma once

#include "system/AlignedBuffer.h"

#include <cstdint>

namespace Media {

class AudioBuffer;

// The timeline's picture of a sound track: per one-second block, 128 columns
// of two bytes (the minimum then the maximum sample, each as (v + 1) * 128),
// so block b lies at bytes 256 * b to 256 * b + 255.
class WaveformBuffer {
public:
    static constexpr uint32_t ColumnsPerBlock = 128;
    static constexpr uint32_t BytesPerBlock = ColumnsPerBlock * 2;

    // Sizes the buffer for `blocks` one-second blocks, all zero (no audio).
    // Throws the out-of-memory error.
    void allocateBlocks(uint32_t blocks);

    // Writes the 128 columns of block `index` from `audio`; 256 zero bytes
    // when there is no audio; nothing when the block lies past the columns.
    void setBlock(const AudioBuffer* audio, uint32_t index);

    System::AlignedBuffer bytes;
    uint32_t columns = 0;
};

} // namespace Media
