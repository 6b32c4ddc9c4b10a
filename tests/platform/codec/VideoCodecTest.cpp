/*
 * Checks the video decoders on streams encoded inside the test: which codes and formats are
 * accepted, how the decoded pixels are laid out, and how a decoder behaves out of order or on
 * damaged data. The helpers turn an encoded stream's header into a source format and derive a
 * matching output format from it. A test then opens a codec by its code, calls begin with both
 * formats, and decompresses into a buffer of sizeImage bytes. Lossless streams are compared
 * exactly, the lossy one within a tolerance.
 */
#include "platform/codec/TestEncoder.h"
#include "platform/codec/VideoCodec.h"

#include <gtest/gtest.h>

#include <random>

using namespace Platform::Codec;
using CodecTest::fourCC;

namespace {

VideoFormat sourceOf(const CodecTest::EncodedVideo& encoded)
{
    // Reads the fields at the offsets encodeVideo wrote them to. The extra pointer leads into
    // encoded.format, so the encoded stream must outlive the returned format and stay unchanged.
    VideoFormat format;
    std::memcpy(&format.width, &encoded.format[4], 4);
    std::memcpy(&format.height, &encoded.format[8], 4);
    std::memcpy(&format.bitCount, &encoded.format[14], 2);
    std::memcpy(&format.compression, &encoded.format[16], 4);
    if (encoded.format.size() > 40) {
        format.extra = &encoded.format[40];
        format.extraSize = uint32_t(encoded.format.size() - 40);
    }
    return format;
}

VideoFormat outputOf(const VideoFormat& source, uint32_t compression, uint16_t bits)
{
    VideoFormat out;
    out.width = source.width;
    out.height = source.height;
    out.bitCount = bits;
    out.compression = compression;
    // Rows are padded to 4 bytes and the product is taken in 64 bits. The height must be positive
    // here; 40 x 30 at 32 bits gives 160 * 30 = 4800.
    out.sizeImage = uint32_t(dibRowBytes(source.width, bits) * uint64_t(source.height));
    return out;
}

Result queryOutput(VideoCodec& codec, const VideoFormat& source, uint32_t compression, uint16_t bits)
{
    VideoFormat output = outputOf(source, compression, bits);
    return codec.query(source, &output);
}

// The BGRA pixel (x, y) of a bottom-up 32-bit DIB, as RGBA.
std::array<uint8_t, 4> dibPixel(const std::vector<uint8_t>& dib, int width, int height, int x, int y)
{
    // Picture row 0 is the last row in memory. In a 64 x 48 image, pixel (2, 40) lies in stored
    // row 7, at byte (7 * 64 + 2) * 4 = 1800. Rows of 32-bit pixels need no padding.
    const uint8_t* p = &dib[(size_t(height - 1 - y) * width + x) * 4];
    return {p[2], p[1], p[0], p[3]};
}

} // namespace

TEST(VideoCodec, OpensByCodeWithoutCaseAndRefusesUnknownCodes)
{
    auto codec = VideoCodec::open(fourCC("mjpg"));
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(codec->name(), "mjpeg");
    EXPECT_EQ(VideoCodec::open(fourCC("QQQQ")), nullptr);
    // In memory order this code ends in the byte 0x12, which is not a printable character, so the
    // lookup has to cope with codes that are not text.
    EXPECT_EQ(VideoCodec::open(0x12345678), nullptr);
}

TEST(VideoCodec, QueryChecksSizesAndOutputFormats)
{
    auto codec = VideoCodec::open(fourCC("MJPG"));
    ASSERT_NE(codec, nullptr);
    VideoFormat source;
    source.width = 64;
    source.height = 48;
    source.bitCount = 24;
    source.compression = fourCC("MJPG");
    // A null output asks only whether the source can be decoded.
    EXPECT_EQ(codec->query(source, nullptr), Ok);
    EXPECT_EQ(queryOutput(*codec, source, CompressionYuy2, 16), Ok);
    EXPECT_EQ(queryOutput(*codec, source, CompressionRgb, 32), Ok);
    EXPECT_EQ(queryOutput(*codec, source, CompressionRgb, 24), Ok);
    EXPECT_NE(queryOutput(*codec, source, CompressionRgb, 16), Ok);
    EXPECT_NE(queryOutput(*codec, source, fourCC("UYVY"), 16), Ok);
    VideoFormat odd = source;
    odd.width = 63; // packed YUV pairs need an even width
    EXPECT_NE(queryOutput(*codec, odd, CompressionYuy2, 16), Ok);
    EXPECT_EQ(queryOutput(*codec, odd, CompressionRgb, 24), Ok);
    // Zero and negative widths, a zero height, and sizes of 16385 in either direction, once with a
    // negative height, must all be refused.
    for (auto [w, h] : {std::pair{0, 48}, std::pair{-4, 48}, std::pair{64, 0}, std::pair{16385, 4}, std::pair{4, -16385}}) {
        VideoFormat bad = source;
        bad.width = w;
        bad.height = h;
        EXPECT_NE(codec->query(bad, nullptr), Ok) << w << "x" << h;
    }
    // 641 pixels take 1923 bytes and are padded to 1924; 720 pixels at 16 bits take 1440, already
    // a multiple of 4.
    EXPECT_EQ(dibRowBytes(641, 24), 1924u);
    EXPECT_EQ(dibRowBytes(720, 16), 1440u);
}

TEST(VideoCodec, LosslessRgbaComesOutBottomUpWithAlpha)
{
    const int w = 40, h = 30;
    // With alpha on, each of the 30 rows has its own alpha value, so a picture that comes out
    // upside down or loses its alpha fails the comparison.
    std::vector<uint8_t> picture = CodecTest::picture(w, h, 3, 5, true);
    auto encoded = CodecTest::encodeVideo("png", fourCC("MPNG"), w, h, {picture}, 1, AV_PIX_FMT_RGBA, 32);
    ASSERT_EQ(encoded.frames.size(), 1u);
    VideoFormat source = sourceOf(encoded);
    auto codec = VideoCodec::open(source.compression);
    ASSERT_NE(codec, nullptr);
    // Transparent RGB pictures are not squeezed into packed YUV.
    EXPECT_NE(queryOutput(*codec, source, CompressionYuy2, 16), Ok);
    VideoFormat output = outputOf(source, CompressionRgb, 32);
    ASSERT_EQ(codec->begin(source, output), Ok);
    std::vector<uint8_t> dib(output.sizeImage);
    ASSERT_EQ(codec->decompress(encoded.frames[0].data(), uint32_t(encoded.frames[0].size()), false, dib.data(),
                                uint32_t(dib.size())),
              Ok);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto p = dibPixel(dib, w, h, x, y);
            const uint8_t* q = &picture[(size_t(y) * w + x) * 4];
            ASSERT_EQ(p[0], q[0]) << x << "," << y;
            ASSERT_EQ(p[1], q[1]);
            ASSERT_EQ(p[2], q[2]);
            ASSERT_EQ(p[3], q[3]);
        }

    // 24 bits: rows padded to 4 bytes, bottom row first.
    VideoFormat rgb = outputOf(source, CompressionRgb, 24);
    // begin is called again without end, so an open codec must accept a change of output format.
    ASSERT_EQ(codec->begin(source, rgb), Ok);
    std::vector<uint8_t> dib24(rgb.sizeImage);
    ASSERT_EQ(codec->decompress(encoded.frames[0].data(), uint32_t(encoded.frames[0].size()), false, dib24.data(),
                                uint32_t(dib24.size())),
              Ok);
    // The first stored pixel is the left one of the bottom picture row, in the order blue, green,
    // red. That is why index 0 is compared with the source's index 2.
    const uint8_t* bottomLeft = &dib24[0];
    const uint8_t* source0 = &picture[size_t(h - 1) * w * 4];
    EXPECT_EQ(bottomLeft[0], source0[2]);
    EXPECT_EQ(bottomLeft[2], source0[0]);
    // 40 pixels of 3 bytes make 120, which needs no padding.
    EXPECT_EQ(dib24.size(), size_t(120) * h);
}

TEST(VideoCodec, PackedYuvFromA422StreamIsItsOwnSamples)
{
    const int w = 48, h = 16;
    std::vector<uint8_t> picture = CodecTest::picture(w, h, 8, 0);
    // HuffYUV is lossless and is given 4:2:2 planes, so YUY2 output should only interleave the
    // stored samples. A detour through RGB would change values and fail the exact comparison.
    auto encoded = CodecTest::encodeVideo("huffyuv", fourCC("HFYU"), w, h, {picture}, 1, AV_PIX_FMT_YUV422P, 16);
    VideoFormat source = sourceOf(encoded);
    auto codec = VideoCodec::open(source.compression);
    ASSERT_NE(codec, nullptr);
    VideoFormat output = outputOf(source, CompressionYuy2, 16);
    ASSERT_EQ(codec->begin(source, output), Ok);
    std::vector<uint8_t> yuy2(output.sizeImage);
    ASSERT_EQ(codec->decompress(encoded.frames[0].data(), uint32_t(encoded.frames[0].size()), false, yuy2.data(),
                                uint32_t(yuy2.size())),
              Ok);

    // The same 4:2:2 planes made from the picture, packed by hand, top row
    // first.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV422P, SWS_BILINEAR | SWS_ACCURATE_RND,
                                     nullptr, nullptr, nullptr);
    // Each chroma plane is half as wide as the luma plane and just as high: 24 x 16 beside 48 x
    // 16. The scaler flags match those in encodeVideo, so both conversions give the same samples.
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * h), v(size_t(w / 2) * h);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    int strides[3] = {w, w / 2, w / 2};
    const uint8_t* src[1] = {picture.data()};
    int srcStride[1] = {w * 4};
    sws_scale(sws, src, srcStride, 0, h, planes, strides);
    sws_freeContext(sws);
    for (int row = 0; row < h; ++row)
        for (int pair = 0; pair < w / 2; ++pair) {
            // Each pair of pixels takes 4 bytes: first luma, U, second luma, V. The row is not
            // flipped, unlike in the RGB tests.
            const uint8_t* p = &yuy2[size_t(row) * w * 2 + pair * 4];
            ASSERT_EQ(p[0], y[size_t(row) * w + pair * 2]) << row << "," << pair;
            ASSERT_EQ(p[1], u[size_t(row) * (w / 2) + pair]);
            ASSERT_EQ(p[2], y[size_t(row) * w + pair * 2 + 1]);
            ASSERT_EQ(p[3], v[size_t(row) * (w / 2) + pair]);
        }
}

TEST(VideoCodec, InterFramesDecodeInOrderAndDamageIsSurvived)
{
    const int w = 64, h = 48, count = 8;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(CodecTest::picture(w, h, 4 + i * 5, 8 + i * 2));
    // A group of 4 puts a key frame at the start, and the frames after it depend on the ones
    // before them.
    auto encoded = CodecTest::encodeVideo("mpeg4", fourCC("FMP4"), w, h, pictures, 4);
    ASSERT_EQ(encoded.frames.size(), size_t(count));
    EXPECT_TRUE(encoded.keyFrames[0]);
    EXPECT_FALSE(encoded.keyFrames[1]);
    VideoFormat source = sourceOf(encoded);
    auto codec = VideoCodec::open(fourCC("FMP4"));
    ASSERT_NE(codec, nullptr);
    VideoFormat output = outputOf(source, CompressionRgb, 32);
    std::vector<uint8_t> dib(output.sizeImage);
    EXPECT_NE(codec->decompress(encoded.frames[0].data(), uint32_t(encoded.frames[0].size()), false, dib.data(),
                                uint32_t(dib.size())),
              Ok); // not begun
    ASSERT_EQ(codec->begin(source, output), Ok);
    // The frames must go in from first to last, because an inter frame is rebuilt from the
    // pictures decoded before it.
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(codec->decompress(encoded.frames[i].data(), uint32_t(encoded.frames[i].size()),
                                    !encoded.keyFrames[i], dib.data(), uint32_t(dib.size())),
                  Ok)
            << i;
        // The square of picture i is where picture i put it.
        auto inside = dibPixel(dib, w, h, 4 + i * 5 + 8, 8 + i * 2 + 8);
        // The sampled point is the middle of the 16-pixel square, (27, 22) for picture 3, away
        // from its blurred edges. The tolerance of 24 covers lossy coding and the colour
        // conversion.
        EXPECT_NEAR(inside[0], 230, 24) << i;
        EXPECT_NEAR(inside[1], 40, 24) << i;
        // The squares start at x = 4 or further right and end at row 37, so (2, 40) is background
        // in all eight pictures, with green at 120 rather than 40.
        auto outside = dibPixel(dib, w, h, 2, 40);
        EXPECT_NEAR(outside[1], 120, 24) << i;
    }

    // Damaged and cut frames: any result, no crash, and the decoder goes on.
    std::mt19937 random(5);
    std::vector<uint8_t> garbage(3000);
    for (auto& b : garbage)
        b = uint8_t(random());
    codec->decompress(garbage.data(), uint32_t(garbage.size()), true, dib.data(), uint32_t(dib.size()));
    codec->decompress(encoded.frames[4].data(), uint32_t(encoded.frames[4].size() / 2), false, dib.data(),
                      uint32_t(dib.size()));
    // An empty frame with a null pointer must be survived as well.
    codec->decompress(nullptr, 0, true, dib.data(), uint32_t(dib.size()));
    // A key frame needs no earlier picture, so it must decode correctly even after the damage.
    ASSERT_EQ(codec->decompress(encoded.frames[0].data(), uint32_t(encoded.frames[0].size()), false, dib.data(),
                                uint32_t(dib.size())),
              Ok);
    // (12, 16) is the middle of the square in picture 0, which shows that the buffer holds the new
    // picture and not the leftovers of picture 7.
    EXPECT_NEAR(dibPixel(dib, w, h, 12, 16)[0], 230, 24);
    // A frame buffer smaller than the output is refused, not overrun.
    EXPECT_NE(codec->decompress(encoded.frames[0].data(), uint32_t(encoded.frames[0].size()), false, dib.data(),
                                uint32_t(dib.size() - 4)),
              Ok);
    codec->end();
    EXPECT_FALSE(codec->begun());
}
