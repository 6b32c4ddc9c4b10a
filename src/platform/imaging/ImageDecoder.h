#pragma once

#include "platform/imaging/Result.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform::Imaging {

// The first frame of an image file or of bytes in memory. Orientation tags
// are not applied: the pixels come as stored. Sizes are bounded before any
// pixel memory is taken, so a damaged or hostile header cannot make the
// decoder allocate more than one image of the largest size the program
// handles. One object per decoding, used by one thread.
class ImageDecoder {
public:
    static constexpr uint32_t MaxSide = 16384;

    ImageDecoder();
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Opens the file (path UTF-32) and finds its decoder and first frame's
    // size, without reading pixels; a format that cannot tell the size
    // before its pixels is refused as unknown.
    Result open(const std::wstring& path);
    // The same over bytes that must outlive the decoder.
    Result open(const void* data, size_t size);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Whether the frame converts to 32-bit RGBA (true for every frame the
    // decoders of this layer read).
    bool canConvertToRgba() const { return ready_; }

    // The frame as straight 8-bit R, G, B, A rows of `pitch` bytes into
    // `size` bytes at `destination`.
    Result copyRgba(uint8_t* destination, size_t pitch, size_t size);
    // The frame premultiplied, in the 32-bit layout of drawing pictures.
    Result readPremultiplied(QImage& image);

    // The decoder's own words on the last failure (may be empty).
    const std::string& errorText() const { return errorText_; }

private:
    Result start(QIODevice* device);
    Result readFrame();
    Result fail(Result result, const QString& text);

    std::unique_ptr<QFile> file_;
    std::unique_ptr<QBuffer> buffer_;
    QByteArray bytes_;
    QImageReader reader_;
    QImage frame_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool ready_ = false;
    std::string errorText_;
};

} // namespace Platform::Imaging
