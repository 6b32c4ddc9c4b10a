/*
 * Checks how a video decompressor settles on an output format and turns compressed frames into
 * pixels. A source bitmap header goes into sourceFormat first; open or locate then gets a decoder,
 * begin fixes the output header and frame buffer, and decode fills that buffer frame by frame.
 * Calls made out of that order are expected to return false. Pictures come from a test encoder, so
 * colours are compared at known positions, with a tolerance for lossy compression.
 */
#include "media/ImageBuffer.h"
#include "media/VideoDecompressor.h"
#include "platform/codec/TestEncoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace Media;
using CodecTest::fourCC;

namespace {

// The header has to be in place before begin, which takes the picture's size from it; open with a
// known code gets by without a usable one.
void setFormat(VideoDecompressor& decompressor, const std::vector<uint8_t>& format)
{
    decompressor.sourceFormat.allocMemory(uint32_t(format.size()));
    std::memcpy(decompressor.sourceFormat.data(), format.data(), format.size());
}

std::vector<uint8_t> bitmapHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression)
{
    std::vector<uint8_t> format;
    CodecTest::put32(format, 40);
    CodecTest::put32(format, uint32_t(width));
    // A negative height marks a top-down picture and survives the cast as its two's complement
    // bits.
    CodecTest::put32(format, uint32_t(height));
    CodecTest::put16(format, 1);
    CodecTest::put16(format, bits);
    CodecTest::put32(format, compression);
    // The fields so far take 4 + 4 + 4 + 2 + 2 + 4 = 20 bytes; the zero fill brings the header to
    // the 40 that its first field announces, leaving the image size at offset 20 as zero.
    format.resize(40, 0);
    return format;
}

// Tries the outputs in the AVI reader's order.
const char* beginLikeTheReader(VideoDecompressor& decompressor)
{
    if (decompressor.begin(VideoDecompressor::CompressionYuy2, 16))
        return "YUY2";
    if (decompressor.begin(VideoDecompressor::CompressionRgb, 32))
        return "RGB32";
    if (decompressor.begin(VideoDecompressor::CompressionRgb, 24))
        return "RGB24";
    return "none";
}

} // namespace

TEST(VideoDecompressor, OutputHeaderSizes)
{
    struct Case {
        int32_t width, height;
        uint32_t compression;
        uint16_t bits;
        // Rows are padded to a multiple of 4 bytes: 641 pixels at 24 bits take 1923 bytes, padded
        // to 1924, and 10 rows give 19240.
        uint32_t sizeImage;
    } cases[] = {
        {720, 480, VideoDecompressor::CompressionYuy2, 16, 691200},
        {641, 10, VideoDecompressor::CompressionRgb, 24, 19240},
        {641, 10, VideoDecompressor::CompressionRgb, 32, 25640},
        {640, -10, VideoDecompressor::CompressionRgb, 24, 19200}, // a top-down source
        {640, 10, VideoDecompressor::CompressionRgb, 0, 19200},   // 0: the source's 24 bits
    };
    for (const Case& c : cases) {
        VideoDecompressor decompressor;
        setFormat(decompressor, bitmapHeader(c.width, c.height, 24, fourCC("MJPG")));
        ASSERT_TRUE(decompressor.open(fourCC("MJPG")));
        ASSERT_TRUE(decompressor.begin(c.compression, c.bits)) << c.width << "x" << c.height;
        EXPECT_EQ(decompressor.outputHeader.biSize, 40u);
        EXPECT_EQ(decompressor.outputHeader.biWidth, c.width);
        EXPECT_EQ(decompressor.outputHeader.biHeight, std::abs(c.height));
        EXPECT_EQ(decompressor.outputHeader.biPlanes, 1);
        EXPECT_EQ(decompressor.outputHeader.biBitCount, c.bits ? c.bits : 24);
        EXPECT_EQ(decompressor.outputHeader.biCompression, c.compression);
        EXPECT_EQ(decompressor.outputHeader.biSizeImage, c.sizeImage);
        EXPECT_EQ(decompressor.outputFrame.size(), c.sizeImage);
        EXPECT_TRUE(decompressor.begun);
    }
}

TEST(VideoDecompressor, RefusalsReportFalse)
{
    VideoDecompressor decompressor;
    uint8_t byte = 0;
    EXPECT_FALSE(decompressor.decode(&byte, 1, false)); // nothing open
    EXPECT_FALSE(decompressor.begin(VideoDecompressor::CompressionRgb, 32));
    EXPECT_FALSE(decompressor.open(fourCC("ZZZZ")));
    EXPECT_FALSE(decompressor.locate()); // no source format

    setFormat(decompressor, bitmapHeader(64, 64, 24, fourCC("XVID")));
    ASSERT_TRUE(decompressor.locate());
    EXPECT_FALSE(decompressor.decode(&byte, 1, false)); // opened but not begun
    EXPECT_FALSE(decompressor.begin(fourCC("I420"), 12)); // not an output it gives
    EXPECT_FALSE(decompressor.begin(VideoDecompressor::CompressionRgb, 8));

    // Sizes from a damaged header.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{-5, 10}, std::pair{100000, 10}, std::pair{10, INT32_MIN}}) {
        VideoDecompressor damaged;
        setFormat(damaged, bitmapHeader(w, h, 24, fourCC("MJPG")));
        // open succeeds because the codec is known; the size is judged in begin. INT32_MIN is a
        // case of its own: it has no positive counterpart in 32 bits, so a plain negation would
        // overflow.
        ASSERT_TRUE(damaged.open(fourCC("MJPG")));
        EXPECT_STREQ(beginLikeTheReader(damaged), "none") << w << "x" << h;
    }
    // A source format shorter than a header is no format.
    VideoDecompressor shortFormat;
    shortFormat.sourceFormat.allocMemory(20);
    ASSERT_TRUE(shortFormat.open(fourCC("MJPG")));
    EXPECT_FALSE(shortFormat.begin(VideoDecompressor::CompressionRgb, 32));

    decompressor.close();
    EXPECT_FALSE(decompressor.isOpen());
    EXPECT_FALSE(decompressor.decode(&byte, 1, false));
}

TEST(VideoDecompressor, FramesFromAKeyFrameOnBecomeImages)
{
    const int w = 64, h = 32, count = 6;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(CodecTest::picture(w, h, 2 + i * 7, 4 + i * 2));
    auto encoded = CodecTest::encodeVideo("mpeg4", fourCC("XVID"), w, h, pictures, 3);
    ASSERT_EQ(encoded.frames.size(), size_t(count));

    for (const char* wanted : {"YUY2", "RGB32"}) {
        VideoDecompressor decompressor;
        setFormat(decompressor, encoded.format);
        ASSERT_TRUE(decompressor.open(fourCC("xvid")));
        // The reader's order stops at YUY2 when that works, so RGB32 has to be asked for directly.
        const char* chosen = std::strcmp(wanted, "YUY2") == 0
                                 ? beginLikeTheReader(decompressor)
                                 : (decompressor.begin(VideoDecompressor::CompressionRgb, 32) ? "RGB32" : "none");
        ASSERT_STREQ(chosen, wanted);
        const uint32_t format = std::strcmp(wanted, "YUY2") == 0 ? 107 : 87;
        for (int i = 0; i < count; ++i) {
            // Frames go in stream order, as one that is not a key frame builds on those before it;
            // the last argument is true for such frames.
            ASSERT_TRUE(decompressor.decode(encoded.frames[i].data(), uint32_t(encoded.frames[i].size()),
                                            !encoded.keyFrames[i]));
            // The source header carries the frame's byte count.
            uint32_t sizeImage;
            // Offset 20 is biSizeImage, after 20 bytes of earlier fields; memcpy reads it without
            // needing the byte pointer to be aligned.
            std::memcpy(&sizeImage, decompressor.sourceFormat.data() + 20, 4);
            EXPECT_EQ(sizeImage, encoded.frames[i].size());

            ImageBuffer image(format);
            image.allocate(w, h, 0);
            image.convertFrom(decompressor.outputHeader, decompressor.outputFrame.data());
            // Check the square's centre and the background, as luma for
            // packed YUV and as colour for BGRA.
            const int cx = 2 + i * 7 + 8, cy = 4 + i * 2 + 8;
            if (format == 87) {
                const uint8_t* p = image.row(cy) + cx * 4; // B, G, R, A
                EXPECT_NEAR(p[2], 230, 24) << i;
                EXPECT_NEAR(p[1], 40, 24) << i;
                EXPECT_EQ(p[3], 255);
            } else {
                // YUY2 takes two bytes per pixel with luma first, and its rows run top-down,
                // unlike the RGB output. For i = 0 the centre is (10, 12), so the byte read is 12
                // * 128 + 20 = 1556.
                const uint8_t* row = decompressor.outputFrame.data() + size_t(cy) * w * 2;
                const uint8_t luma = row[cx * 2];
                // Y of (230, 40, 40) in studio range is about 92.
                EXPECT_NEAR(luma, 92, 16) << i;
            }
        }
    }
}

TEST(VideoDecompressor, DamagedFramesNeverCrash)
{
    const int w = 32, h = 32;
    auto encoded = CodecTest::encodeVideo("mjpeg", fourCC("MJPG"), w, h, {CodecTest::picture(w, h, 4, 4)}, 1);
    VideoDecompressor decompressor;
    setFormat(decompressor, encoded.format);
    ASSERT_TRUE(decompressor.open(fourCC("MJPG")));
    ASSERT_TRUE(decompressor.begin(VideoDecompressor::CompressionRgb, 24));
    // The fixed seed gives the same damage on every run.
    std::mt19937 random(8);
    std::vector<uint8_t> frame = encoded.frames[0];
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> damaged = frame;
        for (int k = 0; k < 20; ++k)
            damaged[random() % damaged.size()] = uint8_t(random());
        // The new length lies between 1 and the full size, so a truncated frame is never empty.
        damaged.resize(random() % damaged.size() + 1);
        // The result is ignored, since a damaged frame may still decode; what counts is that the
        // decoder survives and takes the intact frame afterwards.
        decompressor.decode(damaged.data(), uint32_t(damaged.size()), false);
    }
    EXPECT_TRUE(decompressor.decode(frame.data(), uint32_t(frame.size()), false));
    // Black before, picture after: the top-left corner is the gradient's.
    const uint8_t* topLeft = decompressor.outputFrame.data() + size_t(h - 1) * 96;
    // RGB rows are stored bottom-up, so the top one is last, at 31 * 96 = 2976 bytes; 32 pixels of
    // 3 bytes need no padding.
    EXPECT_NEAR(topLeft[0], 255, 30); // blue side of the gradient
}
