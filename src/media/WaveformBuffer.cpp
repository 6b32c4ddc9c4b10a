#include "media/WaveformBuffer.h"

#include "media/AudioBuffer.h"
#include "system/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Media {

namespace {

uint8_t toByte(float value)
{
    float scaled = (value + 1.0f) * 128.0f;
    scaled = std::min(std::max(scaled, 0.0f), 255.0f);
    return static_cast<uint8_t>(scaled);
}

} // namespace

void WaveformBuffer::allocateBlocks(uint32_t blocks)
{
    uint64_t size = uint64_t(blocks) * BytesPerBlock;
    if (size > UINT32_MAX)
        throw System::Exception::systemError("System::AlignedBuffer::allocMemory", ENOMEM);
    bytes.allocMemory(static_cast<uint32_t>(size));
    if (size > 0)
        std::memset(bytes.data(), 0, size_t(size));
    columns = blocks * ColumnsPerBlock;
}

void WaveformBuffer::setBlock(const AudioBuffer* audio, uint32_t index)
{
    if ((uint64_t(index) + 1) * ColumnsPerBlock > columns)
        return;
    // The column count may claim more than the memory holds when a caller
    // set it by hand; such a block is not written either.
    if ((uint64_t(index) + 1) * BytesPerBlock > bytes.size())
        return;
    uint8_t* out = bytes.data() + size_t(index) * BytesPerBlock;
    if (!audio) {
        std::memset(out, 0, BytesPerBlock);
        return;
    }
    const uint64_t count = audio->samples;
    const float* channel[2] = {audio->getChannel(false), audio->getChannel(true)};
    uint64_t begin = 0;
    for (uint32_t c = 1; c <= ColumnsPerBlock; ++c) {
        const uint64_t end = count * c / ColumnsPerBlock;
        // Both start at 0, so a column always includes silence; NaN never
        // passes the comparisons.
        float low = 0.0f;
        float high = 0.0f;
        for (const float* samples : channel) {
            for (uint64_t i = begin; i < end; ++i) {
                low = samples[i] < low ? samples[i] : low;
                high = samples[i] > high ? samples[i] : high;
            }
        }
        out[(c - 1) * 2] = toByte(low);
        out[(c - 1) * 2 + 1] = toByte(high);
        begin = end;
    }
}

} // namespace Media
