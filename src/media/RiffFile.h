#pragma once

#include "system/File.h"

#include <cstdint>

namespace Media {

// Walks the chunks of a RIFF file (AVI, WAV): a chunk is a four-character
// code, a 32-bit little-endian size and the data, padded to an even length;
// a "LIST" chunk carries a four-character list type before its children.
//
// The file is outside input, so every chunk is kept inside its parent and
// inside the file: a size that runs past either end is cut to it, which
// lets truncated recordings open with what they hold.
class RiffFile {
public:
    struct Chunk {
        uint64_t size = 0;   // data bytes (after the list type for a list)
        uint64_t start = 0;  // file offset of the first data byte
        uint64_t cursor = 0; // file offset of the next child header to read

        uint64_t end() const { return start + size; }
        bool inside() const { return cursor >= start && cursor < end(); }
        void rewind() { cursor = start; }
    };

    explicit RiffFile(System::File& file);

    // Reads the file header; throws "invalid RIFF file." when the file does
    // not begin with "RIFF", returns false when the form type differs.
    bool getRiffChunk(uint32_t formType, Chunk& out);
    // Finds the next child with `code` (or a list of that type) from the
    // parent's cursor on, advancing the cursor past every header it reads.
    // On success the file position is at the chunk's data.
    bool findChunk(uint32_t code, Chunk& out, Chunk& parent);

    System::File& file() { return file_; }
    int64_t fileSize() const { return fileSize_; }

    static constexpr uint32_t makeCode(const char (&code)[5])
    {
        return uint32_t(uint8_t(code[0])) | (uint32_t(uint8_t(code[1])) << 8) |
               (uint32_t(uint8_t(code[2])) << 16) | (uint32_t(uint8_t(code[3])) << 24);
    }

    // Little-endian fields of the headers.
    static uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
    static uint32_t le32(const uint8_t* p)
    {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    static uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

private:
    System::File& file_;
    int64_t fileSize_;
};

} // namespace Media
