/*
 * takePending hands out what the last decode left over, takeDecoded trims a new decode by skip and
 * copies it, and pendingOffset marks where the next takePending resumes.
 */
#include "plugin/DecodedAudioCursor.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

uint32_t DecodedAudioCursor::takePending(const Media::AudioDecompressor& decoder, uint8_t* out, uint64_t need)
{
    const uint32_t offset = std::min(pendingOffset, decoder.decodedBytes);
    const uint32_t count = uint32_t(std::min<uint64_t>(decoder.decodedBytes - offset, need));
    std::memcpy(out, decoder.decodedData() + offset, count);
    pendingOffset = offset + count;
    return count;
}

uint32_t DecodedAudioCursor::takeDecoded(const Media::AudioDecompressor& decoder, uint8_t* out, uint64_t filled,
                                         uint64_t need)
{
    // With skip at 5000 and 4096 decoded bytes, all are dropped, 904 stay in skip and nothing is
    // copied.
    const uint32_t dropped = uint32_t(std::min<uint64_t>(skip, decoder.decodedBytes));
    skip -= dropped;
    const uint32_t count = uint32_t(std::min<uint64_t>(decoder.decodedBytes - dropped, need - filled));
    std::memcpy(out + filled, decoder.decodedData() + dropped, count);
    pendingOffset = dropped + count;
    return count;
}

} // namespace Plugin
