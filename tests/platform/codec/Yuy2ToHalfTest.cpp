// The CPU decoding of YUY2 rows into RGBA half floats, against a reference
// of the conversion formula in double precision.
#include "platform/codec/Yuy2ToHalf.h"
#include "support/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Platform::Codec::Yuy2ToHalf;

// BT.709 for limited-range bytes, as the settings' colour block holds it;
// the alpha row weighs every input so that a misplaced one shows there too.
const float transform[4][4] = {{0.0f, 1.164384f, 1.792741f, 0.0f},
                               {-0.213249f, 1.164384f, -0.532909f, 0.0f},
                               {2.112402f, 1.164384f, 0.0f, 0.0f},
                               {0.25f, 0.125f, -0.5f, 1.0f}};
const float offset[4] = {-0.501961f, -0.062745f, -0.501961f, 0.0f};

double expected(int channel, int cb, int luma, int cr)
{
    const double c[4] = {cb / 255.0 + offset[0], luma / 255.0 + offset[1], cr / 255.0 + offset[2], 1.0 + offset[3]};
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += double(transform[channel][i]) * c[i];
    return sum;
}

// Rows of a YUY2 image `width` pixels wide, padded as image rows are.
struct Rows {
    uint32_t width, height;
    size_t pitch;
    std::vector<uint8_t> bytes;
    Rows(uint32_t w, uint32_t h) : width(w), height(h), pitch((w + 1) / 2 * 4 + 8), bytes(pitch * h, 0xEE) {}
    uint8_t* pair(uint32_t x, uint32_t y) { return bytes.data() + y * pitch + x / 2 * 4; }
};

std::vector<uint16_t> decode(const Rows& rows)
{
    const size_t targetPitch = size_t(rows.width) * 8 + 16;
    std::vector<uint16_t> out(targetPitch / 2 * rows.height, 0);
    Yuy2ToHalf::decode(rows.bytes.data(), rows.pitch, rows.width, rows.height, transform, offset, out.data(),
                       targetPitch);
    return out;
}

} // namespace

TEST(Yuy2ToHalf, EveryPixelTakesItsLumaAndItsPairsChroma)
{
    if (!Yuy2ToHalf::available())
        GTEST_SKIP() << "no half-float instructions";
    // Widths below, at and past the eight-pixel step, odd and even.
    for (uint32_t width : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 34u}) {
        Rows rows(width, 3);
        uint32_t seed = width * 7919u;
        for (uint32_t y = 0; y < rows.height; ++y)
            for (uint32_t x = 0; x < width; x += 2)
                for (int i = 0; i < 4; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    rows.pair(x, y)[i] = uint8_t(seed >> 16);
                }
        const std::vector<uint16_t> out = decode(rows);
        const size_t targetPitch = size_t(width) * 8 + 16;
        for (uint32_t y = 0; y < rows.height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* pair = rows.pair(x, y);
                const uint8_t* pixel = reinterpret_cast<const uint8_t*>(out.data()) + y * targetPitch + x * 8;
                for (int c = 0; c < 4; ++c) {
                    const double want = expected(c, pair[1], pair[(x & 1) ? 2 : 0], pair[3]);
                    // Rounded toward zero: up to a unit in the last place of
                    // the half below the value's size, never beyond it (but
                    // for float rounding).
                    const double got = ::Test::halfToFloat(pixel + c * 2);
                    const double unit = std::max(std::fabs(want), 1.0 / 16384) / 1024;
                    ASSERT_LE(std::fabs(got), std::fabs(want) + 1e-6)
                        << "width " << width << " x " << x << " y " << y << " channel " << c;
                    ASSERT_NEAR(want, got, unit + 1e-6)
                        << "width " << width << " x " << x << " y " << y << " channel " << c;
                }
            }
        // Nothing past the row's pixels is written.
        for (uint32_t y = 0; y < rows.height; ++y)
            for (size_t i = size_t(width) * 4; i < targetPitch / 2; ++i)
                ASSERT_EQ(0, out[y * targetPitch / 2 + i]) << "width " << width << " row " << y;
    }
}

TEST(Yuy2ToHalf, EqualPairsGiveEqualBitsWhereverTheyLie)
{
    if (!Yuy2ToHalf::available())
        GTEST_SKIP() << "no half-float instructions";
    // The eight-pixel steps and the last pixels are decoded apart; the same
    // pair must come out the same in both.
    Rows rows(21, 1);
    for (uint32_t x = 0; x < rows.width; x += 2) {
        const uint8_t pair[4] = {97, 61, 203, 180};
        std::memcpy(rows.pair(x, 0), pair, 4);
    }
    const std::vector<uint16_t> out = decode(rows);
    for (uint32_t x = 2; x < rows.width; ++x)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out[(x & 1) * 4 + c], out[x * 4 + c]) << "x " << x << " channel " << c;
}
