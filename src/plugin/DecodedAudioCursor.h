#pragma once

#include "media/AudioDecompressor.h"

#include <cstdint>

namespace Plugin {

// Where a reader of compressed sound stands in its decoder's output: the
// decoded bytes before the wanted block's start that are still to be
// dropped, and where the bytes not yet handed out begin. Each open file
// owns one and uses it under the shared audio buffer's mutex.
struct DecodedAudioCursor {
    uint32_t pendingOffset = 0;
    uint64_t skip = 0;

    // What the last decode left over (the reader's room was full) into
    // `out`, at most `need` bytes; returns the count.
    uint32_t takePending(const Media::AudioDecompressor& decoder, uint8_t* out, uint64_t need);
    // After a decode: drops what is still to be skipped and copies the rest
    // to `out + filled`, at most `need - filled` bytes; returns the count.
    uint32_t takeDecoded(const Media::AudioDecompressor& decoder, uint8_t* out, uint64_t filled, uint64_t need);
};

} // namespace Plugin
