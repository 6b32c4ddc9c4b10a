/*
 * Decodes single uncompressed BMP and TGA images into image buffers. open picks a file type by
 * extension and hands the object out once its parse has accepted the headers. parse fills the
 * inherited size and format fields and notes where the pixels start; readVideo trusts those
 * fields, so it must follow a successful parse. Both formats have one frame, so the frame argument
 * is ignored. Failures in parse come back as false, while those in readVideo reach the caller as
 * exceptions.
 */
#include "plugin/ImageFileReader.h"

#include "media/ImageBuffer.h"
#include "system/AlignedBuffer.h"
#include "system/File.h"
#include "system/FileName.h"

#include <cstring>
#include <vector>

namespace Plugin {

using namespace std::string_literals;

namespace {

constexpr int32_t formatBgra32 = 87; // 32-bit B, G, R, A
constexpr int32_t formatBgrx32 = 88; // 24-bit B, G, R, widened with a zero byte

// Both formats store numbers low byte first. Joining single bytes works at any alignment: the
// bytes 0x42, 0x4D give 0x4D42.
uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Sizes from the file must fit an image of the program before anything is
// allocated for them.
bool acceptableSize(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= Media::ImageBuffer::MaxSide && height <= Media::ImageBuffer::MaxSide;
}

// Reads the first `count` bytes of the file; false on any failure (already
// logged by the file layer).
bool readHeader(const std::wstring& path, uint8_t* bytes, size_t count)
{
    try {
        System::File file;
        file.open(System::FileName::makeExpandedPath(path), System::File::ModeRead);
        file.readBlock(bytes, count);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool ImageFileReader::InputBmpImageFile::parse(const std::wstring& filePath)
{
    // A 14-byte file header followed by the 40-byte info header.
    uint8_t bytes[14 + 40];
    if (!readHeader(filePath, bytes, sizeof bytes))
        return false;
    const uint8_t* info = bytes + 14;
    // Takes the "BM" signature, an info header of exactly 40 bytes and compression 0, so longer
    // header versions and bit-field files are declined.
    if (read16(bytes) != 0x4D42 || read32(info) != 40 || read32(info + 16) != 0)
        return false;
    const uint16_t bitCount = read16(info + 14);
    if (bitCount != 24 && bitCount != 32)
        return false;
    // The stored sizes are signed 32-bit. Widening them to 64 bits lets a height of -2147483648 be
    // negated without overflow, before acceptableSize turns it down.
    const int64_t headerWidth = int32_t(read32(info + 4));
    const int64_t headerHeight = int32_t(read32(info + 8));
    const int64_t absoluteHeight = headerHeight < 0 ? -headerHeight : headerHeight;
    if (!acceptableSize(headerWidth, absoluteHeight))
        return false;
    // Fields are set after the last check, so a declined file leaves the object as it was.
    flags = FlagVideo;
    frameCount = 1;
    rate = 1;
    scale = 1;
    imageFormat = bitCount == 32 ? formatBgra32 : formatBgrx32;
    width = int32_t(headerWidth);
    height = int32_t(absoluteHeight);
    // A negative height marks rows stored from the top down; height itself keeps the positive
    // value.
    topDown = headerHeight < 0;
    path = filePath;
    dataOffset = read32(bytes + 10);
    return true;
}

std::shared_ptr<Media::ImageBuffer> ImageFileReader::InputBmpImageFile::readVideo(int32_t)
{
    Media::BitmapInfoHeader header;
    Media::ImageBuffer::getBitmapInfoHeader(header, uint32_t(imageFormat), uint32_t(width), uint32_t(height));
    System::File file;
    file.open(System::FileName::makeExpandedPath(path), System::File::ModeRead);
    // The file is checked for the pixel bytes before the buffer is allocated, because dataOffset
    // comes from the header unchecked.
    file.requireBytes(dataOffset, header.biSizeImage);
    std::vector<uint8_t> data(header.biSizeImage);
    file.seek(dataOffset);
    file.readBlock(data.data(), data.size());
    file.close();
    if (topDown) {
        // The conversion takes rows bottom-up as a DIB stores them.
        const size_t rowBytes = data.size() / size_t(height);
        std::vector<uint8_t> swap(rowBytes);
        // Swaps rows from both ends towards the middle: with 5 rows, 0 with 4 and 1 with 3, while
        // row 2 stays. parse guarantees a height of at least 1, so the subtraction cannot wrap.
        for (size_t top = 0, bottom = size_t(height) - 1; top < bottom; ++top, --bottom) {
            std::memcpy(swap.data(), data.data() + top * rowBytes, rowBytes);
            std::memcpy(data.data() + top * rowBytes, data.data() + bottom * rowBytes, rowBytes);
            std::memcpy(data.data() + bottom * rowBytes, swap.data(), rowBytes);
        }
    }
    auto image = Media::ImageBuffer::createShared(uint32_t(imageFormat), uint32_t(width), uint32_t(height));
    image->convertFrom(header, data.data());
    return image;
}

bool ImageFileReader::InputTgaImageFile::parse(const std::wstring& filePath)
{
    uint8_t bytes[18];
    if (!readHeader(filePath, bytes, sizeof bytes))
        return false;
    const uint8_t depth = bytes[16];
    const uint8_t descriptor = bytes[17];
    // Image type 2 is uncompressed true colour. Bit 0x10 of the descriptor means pixels stored
    // right to left, which readVideo does not handle.
    if (bytes[2] != 2 || (depth != 24 && depth != 32) || (descriptor & 0x10) != 0)
        return false;
    const int64_t headerWidth = read16(bytes + 12);
    const int64_t headerHeight = read16(bytes + 14);
    if (!acceptableSize(headerWidth, headerHeight))
        return false;
    // A colour map may come with a true-colour image; its entries lie
    // between the ID field and the pixels and are skipped.
    uint32_t colourMapBytes = 0;
    // Entry sizes are given in bits and rounded up to whole bytes: 256 entries of 15 bits take 256
    // * 2 = 512 bytes.
    if (bytes[1] == 1)
        colourMapBytes = uint32_t(read16(bytes + 5)) * ((uint32_t(bytes[7]) + 7) / 8);
    flags = FlagVideo;
    frameCount = 1;
    rate = 1;
    scale = 1;
    imageFormat = depth == 32 ? formatBgra32 : formatBgrx32;
    width = int32_t(headerWidth);
    height = int32_t(headerHeight);
    path = filePath;
    // Pixels follow the 18-byte header, the ID field, whose length is byte 0, and the colour map.
    dataOffset = 18 + uint32_t(bytes[0]) + colourMapBytes;
    // TGA rows have no padding: 101 pixels of 24 bits take 303 bytes.
    rowByteCount = int32_t(headerWidth * depth / 8);
    imageByteCount = uint32_t(int64_t(rowByteCount) * headerHeight);
    rowDirection = (descriptor & 0x20) != 0 ? 1 : -1;
    return true;
}

std::shared_ptr<Media::ImageBuffer> ImageFileReader::InputTgaImageFile::readVideo(int32_t)
{
    System::File file;
    file.open(System::FileName::makeExpandedPath(path), System::File::ModeRead);
    file.requireBytes(dataOffset, imageByteCount);
    std::vector<uint8_t> data(imageByteCount);
    file.seek(dataOffset);
    file.readBlock(data.data(), data.size());
    file.close();
    auto image = Media::ImageBuffer::createShared(uint32_t(imageFormat), uint32_t(width), uint32_t(height));
    const bool fourBytes = imageFormat == formatBgra32;
    for (int32_t y = 0; y < height; ++y) {
        // Output rows run from the top. For a bottom-up file of 4 rows, output row 0 comes from
        // stored row 3.
        const int32_t stored = rowDirection > 0 ? y : height - 1 - y;
        const uint8_t* source = data.data() + size_t(stored) * size_t(rowByteCount);
        uint8_t* out = image->row(uint32_t(y));
        if (fourBytes) {
            std::memcpy(out, source, size_t(rowByteCount));
        } else {
            for (int32_t x = 0; x < width; ++x) {
                out[x * 4 + 0] = source[x * 3 + 0];
                out[x * 4 + 1] = source[x * 3 + 1];
                out[x * 4 + 2] = source[x * 3 + 2];
                out[x * 4 + 3] = 0;
            }
        }
    }
    return image;
}

// The s suffix keeps the NULs inside the filter text; as a plain literal it would end at the first
// one.
ImageFileReader::ImageFileReader()
    : InputPlugin(L"Uncompressed Image File Reader",
                  L"BMPファイル (*.bmp)\0*.bmp\0TGAファイル (*.tga)\0*.tga\0"s,
                  FlagVideo | FlagImage)
{
}

std::shared_ptr<InputFile> ImageFileReader::open(const std::wstring& path, uint32_t)
{
    const std::wstring extension = System::FileName::getExtension(path);
    if (extension == L"bmp") {
        auto file = std::make_shared<InputBmpImageFile>();
        if (file->parse(path))
            return file;
    } else if (extension == L"tga") {
        auto file = std::make_shared<InputTgaImageFile>();
        if (file->parse(path))
            return file;
    }
    // An empty pointer covers both an unknown extension and a file that parse declined.
    return {};
}

} // namespace Plugin
