/*
 * Checks how an image buffer sizes its memory and how it exchanges pixels with device-independent
 * bitmaps (DIBs). Most conversion tests follow one path: getBitmapInfoHeader() fills a header, its
 * biSizeImage sizes the DIB, allocate() prepares the image, and convertFrom() and convertTo() move
 * the rows. The two sides differ in row order, padding and bytes per pixel, so the tests compare
 * single rows and offsets.
 */
#include "media/ImageBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Media::BitmapInfoHeader;
using Media::ImageBuffer;

namespace {

TEST(ImageBuffer, DefaultAndGivenPitches)
{
    ImageBuffer yuy2(107);
    yuy2.allocate(100, 10, 0);
    // 100 pixels of 2 bytes make 200 bytes, and the default pitch goes up to 224, the next
    // multiple of 32.
    EXPECT_EQ(224u, yuy2.pitch);
    EXPECT_EQ(2240u, yuy2.size());
    ImageBuffer given(107);
    given.allocate(100, 10, 210);
    EXPECT_EQ(210u, given.pitch);
    EXPECT_EQ(2100u, given.size());
    // size() is exactly 210 x 10, while the block behind it is slightly larger.
    EXPECT_EQ(2112u, given.pixels.capacity());
    // A smaller image keeps the block and its old bytes.
    given.data()[5] = 77;
    uint8_t* block = given.data();
    given.allocate(10, 2, 0);
    EXPECT_EQ(block, given.data());
    EXPECT_EQ(77, given.data()[5]);
}

TEST(ImageBuffer, SizesFromFilesAreCheckedIn64Bits)
{
    struct Case {
        uint32_t width, height, pitch;
    } refused[] = {
        {0, 10, 0}, {10, 0, 0}, {16385, 1, 0}, {1, 16385, 0},
        {16384, 16384, 0x40000000}, // pitch x height wraps 32 bits
    };
    // 16384 is the longest side taken, so 16385 is one too many. In the last case the product is 2
    // to the power 44, whose low 32 bits are all zero: a 32-bit product would look like an empty
    // image.
    for (const Case& c : refused) {
        ImageBuffer image(10);
        EXPECT_THROW(image.allocate(c.width, c.height, c.pitch), std::exception) << c.width << "x" << c.height;
    }
    BitmapInfoHeader header;
    // At 8 bytes a pixel this width gives a row of exactly 2 to the power 32 bytes, which 32 bits
    // would hold as 0.
    EXPECT_THROW(ImageBuffer::getBitmapInfoHeader(header, 10, 0x20000000, 16), std::exception);
    EXPECT_THROW(ImageBuffer::getBitmapInfoHeader(header, 10, 16384, 0), std::exception);
    ImageBuffer largest(10);
    EXPECT_NO_THROW(ImageBuffer::getBitmapInfoHeader(header, 10, 16384, 16384));
    // The largest image takes 2 to the power 31 bytes, which fits an unsigned 32-bit field but not
    // a signed one.
    EXPECT_EQ(16384u * 16384u * 8u, header.biSizeImage);
}

TEST(ImageBuffer, FormatsWithoutPitchOrDibFormAreRefused)
{
    ImageBuffer image(41);
    try {
        // A pitch of 0 asks for the default, and format 41 has none.
        image.allocate(4, 4, 0);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("image format not supported."), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("dxgi format = 41"), std::string::npos);
    }
    EXPECT_NO_THROW(image.allocate(256, 256, 1024)); // a given pitch needs no table
    BitmapInfoHeader header;
    EXPECT_THROW(ImageBuffer::getBitmapInfoHeader(header, 28, 4, 4), std::exception);
}

TEST(ImageBuffer, BitmapHeadersOfEveryDibForm)
{
    struct Case {
        uint32_t format, width;
        uint16_t bits;
        uint32_t compression, rowBytes;
    } cases[] = {
        {13, 5, 48, ImageBuffer::FourCC_YC48, 32}, {88, 5, 24, 0, 16}, {87, 5, 32, 0, 20},
        {10, 3, 64, ImageBuffer::FourCC_HF64, 24}, {11, 3, 64, ImageBuffer::FourCC_PA64, 24},
        {107, 5, 16, ImageBuffer::FourCC_YUY2, 12},
    };
    for (const Case& c : cases) {
        BitmapInfoHeader header;
        // This field is set beforehand to show that filling the header leaves it alone.
        header.biXPelsPerMeter = 1234;
        ImageBuffer::getBitmapInfoHeader(header, c.format, c.width, 7);
        EXPECT_EQ(40u, header.biSize);
        EXPECT_EQ(int32_t(c.width), header.biWidth);
        EXPECT_EQ(7, header.biHeight);
        EXPECT_EQ(1, header.biPlanes);
        EXPECT_EQ(c.bits, header.biBitCount);
        EXPECT_EQ(c.compression, header.biCompression);
        // DIB rows are padded to a multiple of 4 bytes: five 48-bit pixels are 30 bytes and take
        // 32, five 24-bit pixels are 15 and take 16, five 16-bit pixels are 10 and take 12.
        EXPECT_EQ(c.rowBytes * 7, header.biSizeImage) << c.format;
        EXPECT_EQ(1234, header.biXPelsPerMeter);
    }
}

TEST(ImageBuffer, TwentyFourBitRowsAreFlippedAndPadded)
{
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 88, 3, 2);
    std::vector<uint8_t> dib(header.biSizeImage, 0xee);
    // Each value tells its row and column, and bytes 9 to 11 of a row keep 0xee as padding that
    // must not reach the image.
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 9; ++x)
            dib[r * 12 + x] = uint8_t(r * 100 + x);
    ImageBuffer image(88);
    image.allocate(3, 2, 0);
    EXPECT_EQ(32u, image.pitch);
    image.convertFrom(header, dib.data());
    // In the image a pixel takes 4 bytes, so a zero follows each group of three.
    const uint8_t bottom[12] = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0};
    EXPECT_EQ(0, std::memcmp(image.row(1), bottom, 12)); // the DIB's first row is the bottom one
    EXPECT_EQ(100, image.row(0)[0]);
    std::vector<uint8_t> back(header.biSizeImage, 0xee);
    image.convertTo(header, back.data());
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(0, std::memcmp(back.data() + r * 12, dib.data() + r * 12, 9));
    EXPECT_EQ(0xee, back[9]); // padding left unwritten
}

TEST(ImageBuffer, ThirtyTwoBitBlueRowEndsLastAndComesBackLast)
{
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 87, 2, 3);
    std::vector<uint8_t> dib(header.biSizeImage, 0);
    // Only the DIB's first row is coloured, so a conversion without the flip would show up at
    // once.
    for (int x = 0; x < 2; ++x) {
        dib[x * 4] = 255;     // blue
        dib[x * 4 + 3] = 255; // alpha
    }
    ImageBuffer image(87);
    image.allocate(2, 3, 0);
    image.convertFrom(header, dib.data());
    EXPECT_EQ(255, image.row(2)[0]);
    EXPECT_EQ(0, image.row(0)[0]);
    // Filled with 1 so that the full comparison also proves that the zeros were written. Two
    // 4-byte pixels need no padding.
    std::vector<uint8_t> back(header.biSizeImage, 1);
    image.convertTo(header, back.data());
    EXPECT_EQ(dib, back);
}

TEST(ImageBuffer, YC48AndSixtyFourBitForms)
{
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 13, 2, 1);
    int16_t yc[6] = {4096, -2048, 2047, 100, 200, -300};
    std::vector<uint8_t> dib(header.biSizeImage, 0);
    std::memcpy(dib.data(), yc, sizeof(yc));
    ImageBuffer image(13);
    image.allocate(2, 1, 0);
    image.convertFrom(header, dib.data());
    // The DIB holds three 16-bit values a pixel and the image four, the last one zero. The second
    // pixel therefore starts at px[4], and its third value is px[6].
    const int16_t* px = reinterpret_cast<const int16_t*>(image.row(0));
    EXPECT_EQ(4096, px[0]);
    EXPECT_EQ(2047, px[2]);
    EXPECT_EQ(0, px[3]);
    EXPECT_EQ(-300, px[6]);
    std::vector<uint8_t> back(header.biSizeImage, 0);
    image.convertTo(header, back.data());
    EXPECT_EQ(0, std::memcmp(back.data(), yc, sizeof(yc)));

    ImageBuffer::getBitmapInfoHeader(header, 10, 4, 2);
    std::vector<uint8_t> wide(header.biSizeImage);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = uint8_t(i);
    ImageBuffer hf(10);
    hf.allocate(4, 2, 0);
    hf.convertFrom(header, wide.data());
    // Rows of this 64-bit form keep their order, unlike the 24 and 32 bit ones: the DIB's second
    // row, at byte 32, is the image's row 1.
    EXPECT_EQ(0, std::memcmp(hf.row(1), wide.data() + 32, 32));
}

TEST(ImageBuffer, MismatchedDibGivesABlackImageAndWritesNothing)
{
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 88, 4, 4);
    std::vector<uint8_t> dib(header.biSizeImage, 200);
    ImageBuffer image(87);
    image.allocate(4, 4, 0);
    // The image is filled with 9 first, so the zeros found below must come from the refused
    // conversion. The check covers size(), row padding included.
    std::memset(image.data(), 9, image.size());
    image.convertFrom(header, dib.data());
    for (uint32_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(0, image.data()[i]);
    std::vector<uint8_t> untouched(header.biSizeImage, 5);
    image.convertTo(header, untouched.data());
    EXPECT_EQ(std::vector<uint8_t>(header.biSizeImage, 5), untouched);
}

TEST(ImageBuffer, ADibWiderThanTheBufferIsCutToTheBuffer)
{
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 87, 64, 64);
    std::vector<uint8_t> dib(header.biSizeImage, 3);
    ImageBuffer image(87);
    image.allocate(8, 8, 0);
    image.convertFrom(header, dib.data()); // must not write past the buffer
    // Byte 31 of row 7 is the last one of an 8 x 8 image, so the cut still fills the image to its
    // end.
    EXPECT_EQ(3, image.row(7)[31]);
}

TEST(ImageBuffer, PackYuy2TakesTheEvenPixelsChroma)
{
    // The source has Y, U, V and an unused byte for each pixel. A pair is written as Y0 U0 Y1 V0
    // with the chroma of its first pixel, so the 50 and 60 of the second are dropped. The third
    // pixel has no partner and its Y of 70 is written twice.
    const uint8_t source[] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    ImageBuffer image(107);
    image.allocate(3, 1, 0);
    image.packYuy2(source, 3, 1, sizeof(source));
    const uint8_t expected[] = {10, 20, 40, 30, 70, 80, 70, 90};
    EXPECT_EQ(0, std::memcmp(image.row(0), expected, sizeof(expected)));
}

} // namespace
