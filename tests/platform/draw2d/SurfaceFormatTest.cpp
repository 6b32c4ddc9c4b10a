/*
 * Checks the conversion between painted QImages and rows of GPU texels, where one format number
 * picks both the picture's format and its bytes per pixel. The same number has to go through
 * surfaceImageFormat, convertSurface and loadSurface, with the pitch as the byte distance between
 * rows. Half-float rounding is tested by itself first, since the format 10 texels are read through
 * halfToFloat.
 */
#include "platform/draw2d/SurfaceFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Platform::Draw2D;

namespace {

TEST(SurfaceFormat, HalfFloatConversionRoundsToNearestEven)
{
    struct Case {
        float value;
        uint16_t half;
    };
    // A tie goes to the even neighbour: 1 + 1/2048 lies halfway between 0x3C00 and 0x3C01 and goes
    // down, 1 + 3/2048 lies halfway between 0x3C01 and 0x3C02 and goes up. 65520 is the tie just
    // above the largest finite half, 65504, and becomes infinity.
    const Case cases[] = {
        {0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {0.5f, 0x3800}, {-2.0f, 0xC000},
        {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1e-8f, 0x0000}, {6.1035156e-05f, 0x0400},
        {5.9604645e-08f, 0x0001}, {INFINITY, 0x7C00}, {1.0f + 1.0f / 2048, 0x3C00}, {1.0f + 3.0f / 2048, 0x3C02},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
        if (c.half != 0x7C00 && c.value == halfToFloat(c.half)) {
            EXPECT_EQ(halfToFloat(floatToHalf(c.value)), c.value);
        }
    }
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(NAN))));
}

TEST(SurfaceFormat, PicturesMatchTheGpuFormats)
{
    EXPECT_EQ(surfaceImageFormat(10), QImage::Format_RGBA64_Premultiplied);
    EXPECT_EQ(surfaceImageFormat(65), QImage::Format_Alpha8);
    EXPECT_EQ(surfaceImageFormat(87), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(surfaceImageFormat(41), QImage::Format_Invalid);
    EXPECT_EQ(surfaceBytesPerPixel(2), 16u);
    EXPECT_EQ(surfaceBytesPerPixel(107), 0u);
}

TEST(SurfaceFormat, PaintedRowsConvertToEachFormatAndBack)
{
    const QColor colour = QColor::fromRgbF(1.0f, 0.5f, 0.25f, 0.5f);
    for (uint32_t format : {2u, 10u, 11u, 24u, 28u, 65u, 87u}) {
        QImage image(3, 2, surfaceImageFormat(format));
        image.fill(colour);
        // Five spare bytes follow the three texels: at 4 bytes per pixel the pitch is 17, and
        // rows[16] must keep its 0xEE.
        const size_t pitch = surfaceBytesPerPixel(format) * 3 + 5;
        std::vector<uint8_t> rows(pitch * 2, 0xEE);
        ASSERT_TRUE(convertSurface(image, format, rows.data(), pitch)) << format;
        EXPECT_EQ(rows[pitch - 1], 0xEE) << "row padding is left alone";
        if (format == 10) {
            const auto* halves = reinterpret_cast<const uint16_t*>(rows.data());
            EXPECT_NEAR(halfToFloat(halves[0]), 0.5f, 1e-3); // premultiplied red
            EXPECT_NEAR(halfToFloat(halves[3]), 0.5f, 1e-3);
        }
        QImage back(3, 2, surfaceImageFormat(format));
        ASSERT_TRUE(loadSurface(back, format, rows.data(), pitch)) << format;
        // Pixel (1, 1) lies in the second row, so a wrong step between rows shows here.
        const QColor a = image.pixelColor(1, 1);
        const QColor b = back.pixelColor(1, 1);
        EXPECT_NEAR(a.alphaF(), b.alphaF(), 0.01) << format;
        EXPECT_NEAR(a.redF(), b.redF(), 0.01) << format;
    }
}

TEST(SurfaceFormat, MismatchedPictureOrShortPitchIsRefused)
{
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    std::vector<uint8_t> rows(64);
    EXPECT_FALSE(convertSurface(image, 10, rows.data(), 64));
    EXPECT_FALSE(convertSurface(image, 87, rows.data(), 15));
    EXPECT_FALSE(convertSurface(image, 87, nullptr, 16));
    EXPECT_TRUE(convertSurface(image, 87, rows.data(), 16));
}

} // namespace
