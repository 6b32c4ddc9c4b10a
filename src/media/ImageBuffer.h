#pragma once

#include "system/AlignedBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {

// The Windows BITMAPINFOHEADER by which plug-ins and media files describe
// a device-independent bitmap.
struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// The CPU image: rows of pixels in a DXGI format, top row first, `pitch`
// bytes apart, in 32-byte aligned memory.
//
// Sizes come from files and plug-ins, so they are checked: a side must be
// 1 to MaxSide pixels and the pixel memory at most MaxBytes, all computed
// in 64 bits; anything else throws "image size not supported.".
class ImageBuffer {
public:
    static constexpr uint32_t MaxSide = 16384;
    static constexpr uint64_t MaxBytes = uint64_t(1) << 31;

    static constexpr uint32_t FourCC_HF64 = 0x34364648;
    static constexpr uint32_t FourCC_PA64 = 0x34364150;
    static constexpr uint32_t FourCC_YC48 = 0x38344359;
    static constexpr uint32_t FourCC_YUY2 = 0x32595559;

    ImageBuffer() = default;
    explicit ImageBuffer(uint32_t format) : format(format) {}

    static std::shared_ptr<ImageBuffer> createShared(uint32_t format, uint32_t width, uint32_t height);

    // Pitch 0 asks for the format's default pitch; a given pitch is kept.
    void allocate(uint32_t width, uint32_t height, uint32_t pitch);
    static uint32_t getDefaultPitchSize(uint32_t format, uint32_t width);
    static void getBitmapInfoHeader(BitmapInfoHeader& header, uint32_t format, uint32_t width, uint32_t height);

    void convertFrom(const BitmapInfoHeader& header, const void* data);
    void convertTo(const BitmapInfoHeader& header, void* data) const;
    // From rows of 4-byte (Y, U, V, unused) pixels into YUY2 pairs; the
    // chroma of each pair is its even pixel's.
    void packYuy2(const uint8_t* source, uint32_t width, uint32_t height, uint32_t sourcePitch);

    // Writes the rows (format 88: B, G, R, unused) as a JPEG file of the
    // quality in percent, through the image service.
    void saveToJpegFile(const std::wstring& path, uint32_t quality) const;

    uint8_t* data() { return pixels.data(); }
    const uint8_t* data() const { return pixels.data(); }
    uint32_t size() const { return usedSize; }
    uint8_t* row(uint32_t y) { return pixels.data() + size_t(y) * pitch; }
    const uint8_t* row(uint32_t y) const { return pixels.data() + size_t(y) * pitch; }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t format = 0;
    System::AlignedBuffer pixels;
    uint32_t usedSize = 0;
};

} // namespace Media
