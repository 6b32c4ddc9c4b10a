/*
 * Finds chunks in a RIFF file through one shared file handle. getRiffChunk reads the 12-byte
 * header and fills the outermost chunk, which then serves as the first parent for findChunk. The
 * walk's state is the parent's cursor, so repeated calls with the same parent carry on behind the
 * last header read, and rewind() starts it over.
 */
#include "media/RiffFile.h"

#include "system/Exception.h"

#include <algorithm>

namespace Media {

namespace {

constexpr uint32_t CodeRiff = RiffFile::makeCode("RIFF");
constexpr uint32_t CodeList = RiffFile::makeCode("LIST");

} // namespace

RiffFile::RiffFile(System::File& file) : file_(file), fileSize_(file.getSize())
{
}

bool RiffFile::getRiffChunk(uint32_t formType, Chunk& out)
{
    uint8_t header[12];
    if (fileSize_ < 12)
        throw System::Exception::message("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
    file_.seek(0);
    file_.readBlock(header, 8);
    if (le32(header) != CodeRiff)
        throw System::Exception::message("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
    file_.readBlock(header + 8, 4);
    if (le32(header + 8) != formType)
        return false;
    const uint64_t declared = le32(header + 4);
    // The declared size counts the form type, which is already read. With 100 declared in a
    // 60-byte file, 96 is cut to the 48 bytes left.
    const uint64_t size = declared >= 4 ? declared - 4 : 0;
    out.start = 12;
    out.size = std::min<uint64_t>(size, uint64_t(fileSize_) - 12);
    out.cursor = out.start;
    return true;
}

bool RiffFile::findChunk(uint32_t code, Chunk& out, Chunk& parent)
{
    const uint64_t parentEnd = std::min<uint64_t>(parent.end(), uint64_t(fileSize_));
    while (parent.inside()) {
        const uint64_t position = parent.cursor;
        // Too few bytes for a header: moving the cursor to the end makes later calls stop at once.
        if (position + 8 > parentEnd) {
            parent.cursor = parent.end();
            return false;
        }
        uint8_t header[8];
        file_.seek(int64_t(position));
        file_.readBlock(header, 8);
        const uint32_t chunkCode = le32(header);
        const uint64_t size = le32(header + 4);
        // The next header follows the padded data; one past the parent ends
        // the walk instead of wrapping.
        parent.cursor = std::min(parent.end(), (position + 8 + size + 1) & ~uint64_t(1));
        const uint64_t dataStart = position + 8;
        if (chunkCode == code) {
            out.start = dataStart;
            out.size = std::min(size, parentEnd - dataStart);
            out.cursor = out.start;
            return true;
        }
        // A list of another type is passed over with its children; to search them, find that list
        // first and use it as the parent.
        if (chunkCode == CodeList && size >= 4 && dataStart + 4 <= parentEnd) {
            uint8_t type[4];
            file_.readBlock(type, 4);
            if (le32(type) == code) {
                out.start = dataStart + 4;
                out.size = std::min(size - 4, parentEnd - out.start);
                out.cursor = out.start;
                return true;
            }
        }
    }
    return false;
}

} // namespace Media
