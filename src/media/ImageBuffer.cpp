/*
 * Allocates CPU images and copies their pixels to and from device-independent bitmaps. allocate()
 * sets the size, pitch and memory that the converters rely on, so it comes before them. The table
 * of DIB forms links a buffer's format to the bit count and row size of its DIB counterpart, and
 * both converters take their row layout from it. RGB rows are turned upside down on the way,
 * because such DIBs store the bottom row first, while the other formats keep their row order.
 */
#include "media/ImageBuffer.h"

#include "platform/gpu/Types.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <cstring>

namespace Format = Platform::Gpu::Format;

namespace Media {

namespace {

// How a DIB describes the pixels of one buffer format. A DIB pixel can be smaller than the
// buffer's: format 88 takes 4 bytes in memory but 3 in the DIB.
struct DibForm {
    uint32_t format;
    uint32_t bufferBytes;
    uint32_t compression; // 0: BI_RGB
    uint16_t bits;
    uint32_t dibBytes;
};

const DibForm dibForms[] = {
    {10, 8, ImageBuffer::FourCC_HF64, 64, 8}, {11, 8, ImageBuffer::FourCC_PA64, 64, 8},
    {13, 8, ImageBuffer::FourCC_YC48, 48, 6}, {87, 4, 0, 32, 4},
    {88, 4, 0, 24, 3},                        {107, 2, ImageBuffer::FourCC_YUY2, 16, 2},
};

const DibForm* dibForm(uint32_t format)
{
    for (const auto& form : dibForms)
        if (form.format == format)
            return &form;
    return nullptr;
}

// Returns 0 for an unknown format, which getDefaultPitchSize turns into an exception.
uint32_t bytesPerPixel(uint32_t format)
{
    switch (format) {
    case 10: case 11: case 13: return 8;
    case 28: case 87: case 88: return 4;
    case 107: return 2;
    default: return 0;
    }
}

// The limits themselves are allowed: 16384 x 16384 pixels of 8 bytes come to exactly MaxBytes and
// pass. Arguments are 64 bits wide so that callers can pass products that have not been cut to 32
// bits.
void checkSize(const char* place, uint64_t width, uint64_t height, uint64_t bytes)
{
    if (width == 0 || height == 0 || width > ImageBuffer::MaxSide || height > ImageBuffer::MaxSide ||
        bytes > ImageBuffer::MaxBytes)
        throw System::Exception::messageFormat(place, "image size not supported.", L"width = %llu, height = %llu",
                                               static_cast<unsigned long long>(width),
                                               static_cast<unsigned long long>(height));
}

// DIB rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15 bytes and give a row
// of 16.
uint64_t dibRowBytes(uint32_t bytes, uint64_t width)
{
    return (bytes * width + 3) / 4 * 4;
}

} // namespace

std::shared_ptr<ImageBuffer> ImageBuffer::createShared(uint32_t format, uint32_t width, uint32_t height)
{
    auto image = std::make_shared<ImageBuffer>(format);
    image->allocate(width, height, 0);
    return image;
}

uint32_t ImageBuffer::getDefaultPitchSize(uint32_t format, uint32_t width)
{
    uint32_t bytes = bytesPerPixel(format);
    if (bytes == 0)
        throw System::Exception::messageFormat("Media::ImageBuffer::getDefaultPitchSize", "image format not supported.",
                                               L"dxgi format = %d", int(format));
    // Only the width is of interest here, so the height of 1 and size of 0 merely satisfy the
    // other checks.
    checkSize("Media::ImageBuffer::getDefaultPitchSize", width, 1, 0);
    // Rounds the row up to 32 bytes, so that each row starts aligned: 10 pixels of 4 bytes take 40
    // bytes and give a pitch of 64.
    return uint32_t((uint64_t(bytes) * width + 31) / 32 * 32);
}

void ImageBuffer::allocate(uint32_t newWidth, uint32_t newHeight, uint32_t newPitch)
{
    uint32_t chosen = newPitch ? newPitch : getDefaultPitchSize(format, newWidth);
    uint64_t bytes = uint64_t(newHeight) * chosen;
    checkSize("Media::ImageBuffer::allocate", newWidth, newHeight, bytes);
    uint64_t rounded = (bytes + 31) / 32 * 32;
    // Memory that is already large enough is kept, along with its old contents, so a new image is
    // not cleared. The size check above comes first, so a refused size leaves the image as it was.
    // It also keeps the rounded size at 2^31 or less, which fits the 32-bit argument.
    if (pixels.capacity() < rounded)
        pixels.allocMemory(uint32_t(rounded));
    width = newWidth;
    height = newHeight;
    pitch = chosen;
    usedSize = uint32_t(bytes);
}

void ImageBuffer::getBitmapInfoHeader(BitmapInfoHeader& header, uint32_t format, uint32_t width, uint32_t height)
{
    const DibForm* form = dibForm(format);
    if (!form)
        throw System::Exception::messageFormat("Media::ImageBuffer::getBitmapInfoHeader", "image format not supported.",
                                               L"dxgi format = %d", int(format));
    // For format 88 at 5 x 2 pixels this is 16 * 2 = 32 bytes. The product may wrap for huge
    // sides, but checkSize refuses those by the sides themselves.
    uint64_t bytes = dibRowBytes(form->dibBytes, width) * height;
    checkSize("Media::ImageBuffer::getBitmapInfoHeader", width, height, bytes);
    header.biSize = 40;
    header.biWidth = int32_t(width);
    header.biHeight = int32_t(height);
    header.biPlanes = 1;
    header.biBitCount = form->bits;
    header.biCompression = form->compression;
    header.biSizeImage = uint32_t(bytes);
}

void ImageBuffer::convertFrom(const BitmapInfoHeader& header, const void* data)
{
    const auto* in = static_cast<const uint8_t*>(data);
    const DibForm* form = dibForm(format);
    // A negative width must not reach the unsigned type, where -1 would turn into 4294967295.
    uint32_t headerWidth = header.biWidth > 0 ? uint32_t(header.biWidth) : 0;
    const bool sixteenBits = format == Format::R16G16B16A16_FLOAT || format == Format::R16G16B16A16_UNORM;
    bool matches = form && form->bits == header.biBitCount && in && (header.biBitCount != 64 || sixteenBits);
    if (!matches) {
        System::Log::warn("Media::ImageBuffer::convertFrom", "can not convert DIB image data. bit=%d fcc=%04x",
                          int(header.biBitCount), header.biCompression);
        // Data that cannot be converted leaves a zeroed image rather than the pixels of an earlier
        // use.
        std::memset(pixels.data(), 0, usedSize);
        return;
    }
    // Never read or write past either image: the narrower and shorter of
    // the header's and this buffer's sizes are converted.
    uint32_t rowBytes = uint32_t(dibRowBytes(form->dibBytes, headerWidth));
    uint32_t rows = header.biHeight > 0 ? std::min(height, uint32_t(header.biHeight)) : 0;
    uint32_t count = std::min(width, headerWidth);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* source = in + size_t(r) * rowBytes;
        switch (header.biBitCount) {
        case 16:
            // The smaller of the two row sizes bounds the copy, as the DIB row is padded to 4
            // bytes and the buffer's row to its own pitch.
            std::memcpy(row(r), source, std::min(rowBytes, pitch));
            break;
        case 24: {
            // The first DIB row is the bottom one: with a height of 1080, row 0 goes to row 1079.
            // A DIB with fewer rows than the buffer therefore fills its lower part.
            uint8_t* out = row(height - 1 - r);
            for (uint32_t x = 0; x < count; ++x) {
                out[x * 4 + 0] = source[x * 3 + 0];
                out[x * 4 + 1] = source[x * 3 + 1];
                out[x * 4 + 2] = source[x * 3 + 2];
                out[x * 4 + 3] = 0;
            }
            break;
        }
        case 32:
            std::memcpy(row(height - 1 - r), source, std::min(rowBytes, pitch));
            break;
        case 48: {
            uint8_t* out = row(r);
            for (uint32_t x = 0; x < count; ++x) {
                // A pixel has three 16-bit values in the DIB but an 8-byte place in the buffer, so
                // the last two bytes are set to zero.
                std::memcpy(out + x * 8, source + x * 6, 6);
                std::memset(out + x * 8 + 6, 0, 2);
            }
            break;
        }
        case 64:
            std::memcpy(row(r), source, std::min<size_t>(size_t(count) * 8, pitch));
            break;
        }
    }
}

// The reverse of convertFrom with the same row order and limits. On a mismatch it returns without
// touching the caller's memory, where convertFrom clears its own.
void ImageBuffer::convertTo(const BitmapInfoHeader& header, void* data) const
{
    auto* out = static_cast<uint8_t*>(data);
    const DibForm* form = dibForm(format);
    const bool sixteenBits = format == Format::R16G16B16A16_FLOAT || format == Format::R16G16B16A16_UNORM;
    if (!form || form->bits != header.biBitCount || !out || (header.biBitCount == 64 && !sixteenBits))
        return;
    uint32_t headerWidth = header.biWidth > 0 ? uint32_t(header.biWidth) : 0;
    uint32_t rowBytes = uint32_t(dibRowBytes(form->dibBytes, headerWidth));
    uint32_t rows = header.biHeight > 0 ? std::min(height, uint32_t(header.biHeight)) : 0;
    uint32_t count = std::min(width, headerWidth);
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* target = out + size_t(r) * rowBytes;
        switch (header.biBitCount) {
        case 16:
            std::memcpy(target, row(r), std::min(rowBytes, pitch));
            break;
        case 24: {
            const uint8_t* in = row(height - 1 - r);
            for (uint32_t x = 0; x < count; ++x)
                std::memcpy(target + x * 3, in + x * 4, 3);
            break;
        }
        case 32:
            std::memcpy(target, row(height - 1 - r), std::min(rowBytes, pitch));
            break;
        case 48: {
            const uint8_t* in = row(r);
            for (uint32_t x = 0; x < count; ++x)
                std::memcpy(target + x * 6, in + x * 8, 6);
            break;
        }
        case 64:
            std::memcpy(target, row(r), std::min(rowBytes, pitch));
            break;
        }
    }
}

void ImageBuffer::packYuy2(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch)
{
    uint32_t rows = std::min(height, sourceHeight);
    uint32_t count = std::min(width, sourceWidth);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* in = source + size_t(r) * sourcePitch;
        uint8_t* out = row(r);
        // Each step writes 4 bytes for two pixels, so the whole pair has to fit the pitch. A width
        // of 5 runs x = 0, 2, 4 and its last pair fills bytes 8 to 11.
        for (uint32_t x = 0; x < count && size_t(x) * 2 + 4 <= pitch; x += 2) {
            const uint8_t* first = in + x * 4;
            // An odd width's last pair repeats its only pixel's luma.
            const uint8_t* second = x + 1 < count ? first + 4 : first;
            // The bytes of a pair are Y, U, Y, V, with the second pixel giving nothing but its
            // luma.
            out[x * 2 + 0] = first[0];
            out[x * 2 + 1] = first[1];
            out[x * 2 + 2] = second[0];
            out[x * 2 + 3] = first[2];
        }
    }
}

} // namespace Media
