#pragma once

#include "platform/codec/Result.h"

#include <cstdint>
#include <memory>

namespace Platform::Codec {

// The fields of a BITMAPINFOHEADER the decoders need; `extra` holds the
// bytes after the header (codec set-up data, or the colour table of a
// palette format).
struct VideoFormat {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    const uint8_t* extra = nullptr;
    uint32_t extraSize = 0;
};

inline constexpr uint32_t CompressionRgb = 0;           // BI_RGB, bottom row first
inline constexpr uint32_t CompressionYuy2 = 0x32595559; // "YUY2", top row first

// One open video decoder: what an installable decompressor is to Video for
// Windows. The output is a DIB: "YUY2" at 16 bits (even widths only, and
// only from decoders whose pictures are not RGB or transparent), or BI_RGB
// at 32 (BGRA) or 24 bits (BGR, rows padded to 4 bytes), bottom row first.
//
// The decoder is kept one frame in, one frame out (no frame threads), so a
// frame of a stream without reordering comes out of its own decompress
// call. A packet that yields no picture leaves the previous one in place.
class VideoCodec {
public:
    ~VideoCodec();
    VideoCodec(const VideoCodec&) = delete;
    VideoCodec& operator=(const VideoCodec&) = delete;

    // The decoder for a FourCC or compression code (letters compared without
    // case), or none.
    static std::unique_ptr<VideoCodec> open(uint32_t fourcc);

    // Whether the decoder takes `source` and can give `output`; with no
    // output, whether it takes the source at all.
    Result query(const VideoFormat& source, const VideoFormat* output);
    // Opens the decoder for `source`, converting to `output`.
    Result begin(const VideoFormat& source, const VideoFormat& output);
    // Decodes one packet into `frame` (the output's image size at least).
    Result decompress(const uint8_t* data, uint32_t size, bool notKeyFrame, uint8_t* frame, uint32_t frameSize);
    void end();

    bool begun() const;
    const char* name() const;

private:
    struct State;
    explicit VideoCodec(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

// Bytes of one DIB row: (width * bits / 8 + 3) rounded down to a multiple
// of 4, computed in 64 bits.
uint64_t dibRowBytes(int64_t width, uint32_t bitCount);

} // namespace Platform::Codec
