/*
 * Drives a platform video codec from a stored source header to uncompressed frames in one reused
 * buffer. open or locate picks the codec, begin agrees an output format with it and allocates the
 * frame, and decode then overwrites that frame. The begun flag ties these together: it is set once
 * the codec has accepted both formats, decode refuses to run without it, and close uses it to end
 * the codec before releasing it.
 */
#include "media/VideoDecompressor.h"

#include "platform/codec/VideoCodec.h"
#include "system/Log.h"

#include <cstdlib>
#include <cstring>

namespace Media {

namespace {

Platform::Codec::VideoFormat toFormat(const BitmapInfoHeader& header, const System::DataBuffer* withExtra)
{
    Platform::Codec::VideoFormat format;
    format.width = header.biWidth;
    format.height = header.biHeight;
    format.bitCount = header.biBitCount;
    format.compression = header.biCompression;
    format.sizeImage = header.biSizeImage;
    // Bytes past the fixed header are codec data. The format just points at them, so the buffer
    // must stay unchanged while the format is in use.
    if (withExtra && withExtra->size() > sizeof(BitmapInfoHeader)) {
        format.extra = withExtra->data() + sizeof(BitmapInfoHeader);
        format.extraSize = withExtra->size() - uint32_t(sizeof(BitmapInfoHeader));
    }
    return format;
}

// Black in the output format, so that a frame shown before the first
// picture arrives is dark rather than green.
void fillBlack(System::DataBuffer& frame, uint32_t compression)
{
    if (compression == VideoDecompressor::CompressionYuy2) {
        // YUY2 alternates luma and chroma bytes: luma 16 is black and chroma 128 is neutral. All
        // zeros would show as green.
        for (uint32_t i = 0; i + 1 < frame.size(); i += 2) {
            frame.data()[i] = 16;
            frame.data()[i + 1] = 128;
        }
    } else if (frame.size() > 0) {
        std::memset(frame.data(), 0, frame.size());
    }
}

} // namespace

VideoDecompressor::VideoDecompressor() = default;

// Defined here, where VideoCodec is a complete type; the header merely declares it, and unique_ptr
// needs the full type to delete it.
VideoDecompressor::~VideoDecompressor()
{
    close();
}

bool VideoDecompressor::sourceHeader(BitmapInfoHeader& header) const
{
    if (sourceFormat.size() < sizeof(BitmapInfoHeader))
        return false;
    std::memcpy(&header, sourceFormat.data(), sizeof header);
    return true;
}

bool VideoDecompressor::open(uint32_t codecCode)
{
    close();
    compressor_ = Platform::Codec::VideoCodec::open(codecCode);
    return compressor_ != nullptr;
}

bool VideoDecompressor::locate()
{
    // close leaves sourceFormat alone, so the header can still be read afterwards.
    close();
    BitmapInfoHeader source;
    if (!sourceHeader(source))
        return false;
    auto codec = Platform::Codec::VideoCodec::open(source.biCompression);
    // The null output asks about the source format alone. The codec becomes the member after it
    // accepts, so a refusal leaves the decompressor closed.
    if (!codec || Platform::Codec::failed(codec->query(toFormat(source, &sourceFormat), nullptr)))
        return false;
    compressor_ = std::move(codec);
    return true;
}

bool VideoDecompressor::begin(uint32_t compression, uint16_t bitCount)
{
    BitmapInfoHeader source;
    if (!compressor_ || !sourceHeader(source))
        return false;
    // Lets a caller try one output format after another on the same open codec.
    if (begun) {
        compressor_->end();
        begun = false;
    }
    // A top-down source (negative height) still gives a bottom-up DIB of
    // the same size; sizes are computed in 64 bits and must fit the header.
    const int64_t height = std::llabs(int64_t(source.biHeight));
    const uint16_t bits = bitCount != 0 ? bitCount : source.biBitCount;
    const uint64_t size = uint64_t(height) * Platform::Codec::dibRowBytes(source.biWidth, bits);
    // A height of INT32_MIN becomes 2147483648 here, which biHeight cannot hold, so it is refused.
    if (size > UINT32_MAX || height > INT32_MAX)
        return false;
    // The header is filled before the codec is asked, so after a refusal it describes the refused
    // format while begun stays false.
    outputHeader = BitmapInfoHeader();
    outputHeader.biSize = sizeof(BitmapInfoHeader);
    outputHeader.biWidth = source.biWidth;
    outputHeader.biHeight = int32_t(height);
    outputHeader.biPlanes = 1;
    outputHeader.biBitCount = bits;
    outputHeader.biCompression = compression;
    outputHeader.biSizeImage = uint32_t(size);

    const Platform::Codec::VideoFormat in = toFormat(source, &sourceFormat);
    const Platform::Codec::VideoFormat out = toFormat(outputHeader, nullptr);
    if (Platform::Codec::failed(compressor_->query(in, &out)))
        return false;
    Platform::Codec::Result result = compressor_->begin(in, out);
    if (Platform::Codec::failed(result)) {
        System::Log::verbose("Media::VideoDecompressor::begin", "%s: %s", compressor_->name(),
                             Platform::Codec::resultText(result));
        return false;
    }
    outputFrame.allocMemory(outputHeader.biSizeImage);
    fillBlack(outputFrame, compression);
    begun = true;
    return true;
}

bool VideoDecompressor::decode(const void* data, uint32_t byteCount, bool notKeyFrame)
{
    if (!begun || !compressor_ || sourceFormat.size() < sizeof(BitmapInfoHeader))
        return false;
    // The source header carries the size of the frame at hand.
    std::memcpy(sourceFormat.data() + offsetof(BitmapInfoHeader, biSizeImage), &byteCount, sizeof byteCount);
    // outputFrame is public and may have been replaced since begin; the codec must not be given
    // less room than the header promises.
    if (outputFrame.size() < outputHeader.biSizeImage) {
        outputFrame.allocMemory(outputHeader.biSizeImage);
        fillBlack(outputFrame, outputHeader.biCompression);
    }
    Platform::Codec::Result result = compressor_->decompress(static_cast<const uint8_t*>(data), byteCount,
                                                             notKeyFrame, outputFrame.data(), outputFrame.size());
    return !Platform::Codec::failed(result);
}

void VideoDecompressor::close()
{
    if (!compressor_)
        return;
    if (begun) {
        compressor_->end();
        begun = false;
    }
    compressor_.reset();
}

} // namespace Media
