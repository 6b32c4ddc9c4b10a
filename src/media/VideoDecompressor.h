#pragma once

#include "media/ImageBuffer.h"
#include "system/DataBuffer.h"

#include <cstdint>
#include <memory>

namespace Platform::Codec {
class VideoCodec;
}

namespace Media {

// Decodes one compressed video stream of an AVI file into DIB frames that
// ImageBuffer::convertFrom takes.
//
// The reader stores the stream's BITMAPINFOHEADER (with any extra bytes) in
// `sourceFormat`, opens a decompressor (open by the stream's handler or
// compression code, or locate by the source format), then asks begin for an
// output format ("YUY2" at 16 bits, then BI_RGB at 32, then 24) and calls
// decode for each frame from a key frame on; the picture stays in
// `outputFrame`, described by `outputHeader`. Not thread-safe: one reader
// calls it under its file's lock.
class VideoDecompressor {
public:
    static constexpr uint32_t CompressionRgb = 0;
    static constexpr uint32_t CompressionYuy2 = 0x32595559; // "YUY2"

    VideoDecompressor();
    ~VideoDecompressor();
    VideoDecompressor(const VideoDecompressor&) = delete;
    VideoDecompressor& operator=(const VideoDecompressor&) = delete;

    // Opens the decompressor for a FourCC or compression code (letters
    // compared without case); false when none is installed.
    bool open(uint32_t codecCode);
    // Opens the first decompressor that takes the source format.
    bool locate();
    bool isOpen() const { return compressor_ != nullptr; }

    // Fills the output header for `compression` at `bitCount` (0: the
    // source's) and starts decompressing to it; false when the source
    // format is missing or the decompressor refuses.
    bool begin(uint32_t compression, uint16_t bitCount);
    // Decompresses one frame into outputFrame; false before a successful
    // begin or when the decompressor reports a failure.
    bool decode(const void* data, uint32_t byteCount, bool notKeyFrame);
    // Ends a started decompression and closes the decompressor.
    void close();

    System::DataBuffer sourceFormat;
    BitmapInfoHeader outputHeader{};
    System::DataBuffer outputFrame;
    bool begun = false;

private:
    bool sourceHeader(BitmapInfoHeader& header) const;

    std::unique_ptr<Platform::Codec::VideoCodec> compressor_;
};

} // namespace Media
