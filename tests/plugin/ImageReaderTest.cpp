/*
 * Builds small BMP and TGA files byte by byte, opens them through the input service or directly
 * through a reader, and compares the result with the picture they were made from. The file
 * builders and the pixel check both take their colours from one formula, so row order, padding and
 * extra blocks in a file must leave no trace in the decoded image. Damaged files are made by
 * cutting a good one short or by patching its header at fixed offsets. The fixture supplies the
 * temporary folder, the image service and the input service.
 */
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/ImageFileReader.h"
#include "plugin/InputService.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Plugin::InputService;

// Low byte first, the order BMP and TGA headers use: 300 is appended as 2C 01.
void put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void put32(std::string& s, uint32_t v)
{
    // Also serves signed fields once cast: a height of -2 arrives as FFFFFFFE and is stored as FE
    // FF FF FF.
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// The pixel at (x, y) of the test pictures, top-left origin: B, G, R, A.
std::array<uint8_t, 4> pixelAt(int x, int y) { return {uint8_t(10 + x), uint8_t(20 + y), uint8_t(30 + x + y), uint8_t(200 + x)}; }

// An uncompressed BMP with the given info-header size, written by hand.
std::string makeBmp(int width, int height, int bits, bool topDown, uint32_t infoSize = 40)
{
    // At 24 bits this is 3, so the append below takes B, G and R and leaves out the alpha byte.
    const int bytes = bits / 8;
    // BMP rows fill whole groups of four bytes: 3 pixels at 24 bits take 9 bytes, rounded up to
    // 12.
    const int rowBytes = (width * bytes + 3) / 4 * 4;
    std::string pixels;
    for (int r = 0; r < height; ++r) {
        // A bottom-up file starts with the lowest row: at height 2, stored row 0 is picture row 1.
        const int y = topDown ? r : height - 1 - r;
        std::string row;
        for (int x = 0; x < width; ++x) {
            auto p = pixelAt(x, y);
            row.append(reinterpret_cast<const char*>(p.data()), bytes);
        }
        row.resize(rowBytes, '\0');
        pixels += row;
    }
    std::string file = "BM";
    put32(file, 14 + infoSize + pixels.size());
    put32(file, 0);
    // Where the pixels begin. It has to move with the info header: 54 for the 40-byte one, 122 for
    // the 108-byte one.
    put32(file, 14 + infoSize);
    std::string info;
    put32(info, infoSize);
    put32(info, uint32_t(width));
    // A negative height is how a BMP says that its top row is stored first.
    put32(info, uint32_t(topDown ? -height : height));
    put16(info, 1);
    put16(info, uint16_t(bits));
    put32(info, 0);
    put32(info, uint32_t(pixels.size()));
    // The fields above take 24 bytes; zeros fill the rest, so a longer header differs only in its
    // size and its empty tail.
    info.resize(infoSize, '\0');
    return file + info + pixels;
}

// Writes an 18-byte header, a 3-byte ID, the optional colour map and then the pixels. Only bit
// 0x20 of the descriptor changes the order of the pixels written; type and the other descriptor
// bits go into the header alone, which is enough for files that must be refused.
std::string makeTga(int width, int height, int bits, uint8_t descriptor, uint8_t type = 2, bool colourMap = false)
{
    std::string file;
    file += char(3); // ID length
    file += char(colourMap ? 1 : 0);
    file += char(type);
    // Five bytes describe the map: first entry, number of entries, bits per entry. They must agree
    // with the map bytes appended further down.
    std::string map;
    put16(map, 0);
    put16(map, colourMap ? 2 : 0);
    map += char(colourMap ? 24 : 0);
    file += map;
    put16(file, 0);
    put16(file, 0);
    put16(file, uint16_t(width));
    put16(file, uint16_t(height));
    file += char(bits);
    file += char(descriptor);
    file += "abc";
    // Two entries of 24 bits are 6 bytes. A reader that took them for pixels would show 0x7f, a
    // value the small test pictures do not contain.
    if (colourMap)
        file += std::string(6, '\x7f');
    const bool topFirst = (descriptor & 0x20) != 0;
    for (int r = 0; r < height; ++r) {
        const int y = topFirst ? r : height - 1 - r;
        for (int x = 0; x < width; ++x) {
            auto p = pixelAt(x, y);
            // TGA rows follow one another without padding, unlike those of a BMP.
            file.append(reinterpret_cast<const char*>(p.data()), bits / 8);
        }
    }
    return file;
}

class ImageReaderTest : public ::testing::Test {
protected:
    std::wstring write(const std::string& name, const std::string& bytes)
    {
        ::Test::writeFile(folder / name, bytes);
        return System::fromUtf8((folder / name).string());
    }

    // Every pixel against the picture; `alpha` false expects a zero fourth byte.
    void expectPicture(const Media::ImageBuffer& image, int width, int height, bool alpha)
    {
        // A wrong size ends this helper before any row is read beyond the image; the calling test
        // itself goes on.
        ASSERT_EQ(int(image.width), width);
        ASSERT_EQ(int(image.height), height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto p = pixelAt(x, y);
                const uint8_t* out = image.row(uint32_t(y)) + x * 4;
                EXPECT_EQ(out[0], p[0]) << x << "," << y;
                EXPECT_EQ(out[1], p[1]) << x << "," << y;
                EXPECT_EQ(out[2], p[2]) << x << "," << y;
                EXPECT_EQ(out[3], alpha ? p[3] : 0) << x << "," << y;
            }
    }

    // Declared before the input service, so it is constructed first and destroyed last.
    System::Singleton<Media::ImageService> images;
    ::Test::TempDir folder;
    InputService service;
};

} // namespace

TEST_F(ImageReaderTest, BmpRowsComeOutUprightWhicheverWayTheyAreStored)
{
    // The mixed-case extension checks that the reader is found whatever the case of the name.
    struct Case {
        const char* name;
        int bits;
        bool topDown;
        int format;
    } cases[] = {{"up24.bmp", 24, false, 88}, {"down24.BMP", 24, true, 88}, {"up32.bmp", 32, false, 87},
                 {"down32.bmp", 32, true, 87}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = makeBmp(3, 2, c.bits, c.topDown);
        if (c.bits == 24) {
            ASSERT_EQ(bytes.size(), 14u + 40u + 2u * 12u); // rows of 9 bytes padded to 12
        }
        auto file = service.getInputFile(write(c.name, bytes), InputService::TypeVideo);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->reader->name, L"Uncompressed Image File Reader");
        EXPECT_EQ(file->imageFormat, c.format);
        EXPECT_EQ(file->frameCount, 1);
        EXPECT_EQ(file->rate, 1u);
        EXPECT_FALSE(file->hasAudio());
        // Frame 5 lies past the single frame, yet a still image must give its picture all the
        // same.
        auto image = file->readVideo(5);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(int(image->format), c.format);
        expectPicture(*image, 3, 2, c.bits == 32);
    }
}

TEST_F(ImageReaderTest, TgaRowsComeOutUprightAndColourMapsAreSkipped)
{
    // The row with a colour map keeps type 2, so its pixels are plain colours and the map is only
    // something to step over.
    struct Case {
        const char* name;
        int bits;
        uint8_t descriptor;
        bool colourMap;
    } cases[] = {{"bottom24.tga", 24, 0x00, false}, {"top24.TGA", 24, 0x20, false},
                 {"bottom32.tga", 32, 0x08, false}, {"map24.tga", 24, 0x20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = service.getInputFile(write(c.name, makeTga(3, 2, c.bits, c.descriptor, 2, c.colourMap)), 1);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->imageFormat, c.bits == 32 ? 87 : 88);
        expectPicture(*file->readVideo(0), 3, 2, c.bits == 32);
    }
}

TEST_F(ImageReaderTest, TgaTheReaderCannotTakeCannotBeOpened)
{
    ::Test::LogLines log;
    // The body is still uncompressed; type 10, run-length encoding, stands in the header alone.
    // The next two differ in the right-to-left bit and in a width of 0.
    const std::wstring rle = write("rle.tga", makeTga(2, 2, 24, 0, 10));
    const std::wstring mirrored = write("mirrored.tga", makeTga(2, 2, 24, 0x10));
    const std::wstring empty = write("empty.tga", makeTga(0, 2, 24, 0));
    for (const auto& path : {rle, mirrored, empty}) {
        EXPECT_EQ(service.getInputFile(path, 1), nullptr);
        const std::string text = ::Test::errorText([&] { service.openFile(path, 1); });
        // Searching backwards from position 0 can only match at the start, so this tests how the
        // text begins.
        EXPECT_EQ(text.rfind("can not open file.", 0), 0u) << text;
    }
}

TEST_F(ImageReaderTest, BmpOfOtherKindsGoesToTheDecoder)
{
    // A 108-byte info header is not for the uncompressed reader; the
    // decoder reads it.
    auto v4 = service.getInputFile(write("v4.bmp", makeBmp(3, 2, 24, false, 108)), 1);
    ASSERT_NE(v4, nullptr);
    // Both readers claim the extension, so the name shows that the first one declined and the next
    // was tried.
    EXPECT_EQ(v4->reader->name, L"WIC image file reader");
    EXPECT_EQ(v4->imageFormat, 28);
    auto image = v4->readVideo(0);
    ASSERT_EQ(image->width, 3u);
    // Straight RGBA: red first.
    EXPECT_EQ(image->row(1)[4 * 2 + 0], pixelAt(2, 1)[2]);
    // The formula gives blue first and the decoder red first, so indices 0 and 2 swap: pixel (2,
    // 1) has red 33 and blue 12.
    EXPECT_EQ(image->row(1)[4 * 2 + 2], pixelAt(2, 1)[0]);
}

TEST_F(ImageReaderTest, DecodedFileReadsItsFirstFrame)
{
    std::vector<uint8_t> rows(4 * 3 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Swaps blue and red, because the rows are handed to the encoder as RGBA.
            auto p = pixelAt(x, y);
            uint8_t* out = rows.data() + (y * 3 + x) * 4;
            out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
        }
    const std::wstring path = System::fromUtf8((folder / "picture.png").string());
    Media::ImageService::Get().saveToFile(path, rows.data(), 3, 2, 12, Media::ImageService::PixelFormat::RGBA32,
                                          Media::ImageService::ContainerFormat::Png);
    auto file = service.getInputFile(path, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->width, 3);
    EXPECT_EQ(file->height, 2);
    EXPECT_FALSE(service.isCached(path));
    auto image = file->readVideo(0);
    // Row 1 starts 12 bytes in, after 3 pixels of 4 bytes.
    EXPECT_EQ(0, std::memcmp(image->row(1), rows.data() + 12, 12));
}

TEST_F(ImageReaderTest, DamagedAndOversizedFilesAreRefusedOrReportedWithoutCrashing)
{
    ::Test::LogLines log;
    // Sides past the limit are declined before anything is allocated.
    Plugin::ImageFileReader reader;
    std::string huge = makeBmp(1, 1, 24, false);
    // The width follows the 14-byte file header and the 4-byte header size, hence offset 18; the
    // height is at 22.
    std::memcpy(&huge[18], "\xa0\x86\x01\x00", 4); // width 100000
    EXPECT_EQ(reader.open(write("huge.bmp", huge), 0), nullptr);
    std::string lowest = makeBmp(1, 1, 24, false);
    // This height has no positive counterpart in 32 bits, so it cannot simply be negated like
    // other top-down heights.
    std::memcpy(&lowest[22], "\x00\x00\x00\x80", 4); // height -2^31
    EXPECT_EQ(reader.open(write("lowest.bmp", lowest), 0), nullptr);
    EXPECT_EQ(reader.open(write("short.bmp", "BM\x10"), 0), nullptr);

    // Headers that promise more pixels than the file holds fail with the
    // file error before any pixel memory is reserved (a bare header of the
    // largest size would otherwise cost a gigabyte).
    std::string cut = makeBmp(4, 4, 32, false);
    cut.resize(cut.size() - 10);
    std::string bareHeader = makeBmp(1, 1, 32, false);
    // Width and height are patched together. The length is given because the literal holds zero
    // bytes.
    std::memcpy(&bareHeader[18], "\x00\x40\x00\x00\x00\x40\x00\x00", 8); // 16384 x 16384
    // Leaves the two headers, 14 + 40 bytes, and no pixel at all.
    bareHeader.resize(54);
    std::string tga = makeTga(4, 4, 24, 0);
    tga.resize(tga.size() - 5);
    std::string bareTga = makeTga(1, 1, 32, 0);
    // In a TGA, width and height are 16-bit fields at offsets 12 and 14.
    std::memcpy(&bareTga[12], "\x00\x40\x00\x40", 4); // 16384 x 16384
    bareTga.resize(18);
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"cut.bmp", cut}, {"bare.bmp", bareHeader}, {"cut.tga", tga}, {"bare.tga", bareTga}}) {
        // Opening succeeds because the header is valid; the missing bytes only show when the frame
        // is read.
        auto file = reader.open(write(name, bytes), 0);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_NE(::Test::errorText([&] { file->readVideo(0); }).find("System::File::requireBytes"), std::string::npos)
            << name;
    }
}
