/*
 * Checks the built-in figure outlines and the noise fields as plain CPU data. The figure tests map
 * a path onto a box with fillFigure, which paints it in opaque white into a QImage, and then judge
 * it by single alpha values or by the mean that coverage returns. The noise tests need no services
 * and look only at the returned vectors.
 */
#include "resource/DrawingTestServices.h"

#include "platform/draw2d/PixelProbe.h"
#include "platform/draw2d/RenderTarget.h"
#include "resource/NoiseImage.h"
#include "resource/PathData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

using namespace Resource;
using namespace Platform::Draw2D;

namespace {

// Fills the figure mapped onto the rectangle in a w × h picture and returns
// the picture.
QImage fillFigure(const PathData& path, float x, float y, float w, float h, int width, int height)
{
    QImage image = ::Test::blankImage(width, height);
    // Draws into `image` through the pointer, so the image has to outlive the target.
    RenderTarget target(&image);
    target.beginDraw();
    auto geometry = path.createPathGeometry(x, y, w, h);
    target.fillGeometry(*geometry, SolidColorBrush({1, 1, 1, 1}));
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(target.endDraw(), Ok);
    return image;
}

// Mean alpha from 0 to 1, so soft edge pixels count by their share. The image must not be empty,
// or this divides zero by zero.
double coverage(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += ::Test::alphaAt(image, x, y) / 255.0;
    return sum / (image.width() * image.height());
}

class PathDataTest : public ::testing::Test {
protected:
    ::Test::DrawingServices services{{}, false};
    // Declared after the services, so it is built once they are open and destroyed before they
    // close.
    PathDataList paths;
};

TEST_F(PathDataTest, FiguresCoverTheirShareOfTheBox)
{
    // Regular polygons in a circle of radius 1, divided by the 2 × 2 box around it. For the
    // pentagon, 5 / 2 × sin 72° is about 2.378, and a quarter of that is 0.594.
    const double pentagonArea = 5.0 / 2 * std::sin(2 * M_PI / 5) / 4;
    const double hexagonArea = 3 * std::sqrt(3.0) / 2 / 4;
    const double triangleArea = 3 * std::sqrt(3.0) / 4 / 4;
    struct Case {
        PathDataList::Index index;
        double share;
    };
    const Case cases[] = {
        {PathDataList::Circle, M_PI / 4},     {PathDataList::Square, 1.0},
        {PathDataList::Diamond, 0.5},         {PathDataList::Triangle, triangleArea},
        {PathDataList::Pentagon, pentagonArea}, {PathDataList::Hexagon, hexagonArea},
    };
    for (const Case& c : cases) {
        // The box fills the whole picture, so the coverage of the picture is the figure's share of
        // its box.
        const QImage image = fillFigure(paths[c.index], 0, 0, 100, 100, 100, 100);
        EXPECT_NEAR(coverage(image), c.share, 0.01) << c.index;
    }
    // A five-pointed star: a little over a third of its outer pentagon.
    const double star = coverage(fillFigure(paths[PathDataList::Star], 0, 0, 100, 100, 100, 100));
    EXPECT_GT(star, 0.2);
    EXPECT_LT(star, 0.3);
    const double heart = coverage(fillFigure(paths[PathDataList::Heart], 0, 0, 100, 100, 100, 100));
    EXPECT_GT(heart, 0.4);
    EXPECT_LT(heart, 0.8);
}

TEST_F(PathDataTest, TheCircleOnAnInsetBoxStaysInsideThePicture)
{
    const int w = 40;
    const int h = 30;
    // The box runs from 0.5 to 39.5 and from 0.5 to 29.5. The 4 spare pixels at the right and
    // bottom would show anything painted past the 40 × 30 area.
    const QImage image = fillFigure(paths[PathDataList::Circle], 0.5f, 0.5f, w - 1.0f, h - 1.0f, w + 4, h + 4);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x >= w || y >= h) {
                EXPECT_EQ(::Test::alphaAt(image, x, y), 0) << x << "," << y;
            }
    EXPECT_EQ(::Test::alphaAt(image, w / 2, h / 2), 255);
}

TEST_F(PathDataTest, ShapesKeepTheirDefinedBoxesAndInsets)
{
    // The inset is the sine of half the corner angle: 30° for the triangle, 18° for the star's
    // tips. A stroke width divided by it is what an outline's box must shrink by to hold the
    // mitred corners: 4 / 0.5 = 8.
    EXPECT_FLOAT_EQ(paths[PathDataList::Triangle].inset, 0.5f);
    EXPECT_FLOAT_EQ(paths[PathDataList::Star].inset, static_cast<float>(std::sin(18 * M_PI / 180)));
    // Compared by bits, since EXPECT_FLOAT_EQ would accept a neighbouring float.
    EXPECT_EQ(std::bit_cast<uint32_t>(paths[PathDataList::Heart].viewWidth), 0x3F51EB86u);
    EXPECT_FLOAT_EQ(paths[PathDataList::Heart].viewLeft, 0.09f);
    EXPECT_FLOAT_EQ(paths[PathDataList::Pentagon].viewLeft, -1.0f);
    // The triangle's top vertex touches the top edge, its base lies at 3/4.
    const QImage triangle = fillFigure(paths[PathDataList::Triangle], 0, 0, 100, 100, 100, 100);
    // The tip is narrower than a pixel's full width here, so only some alpha is required.
    EXPECT_GT(::Test::alphaAt(triangle, 50, 1), 0);
    EXPECT_EQ(::Test::alphaAt(triangle, 50, 76), 0);
    EXPECT_EQ(::Test::alphaAt(triangle, 50, 73), 255);
}

TEST_F(PathDataTest, ArcRadiiScaleWithTheBox)
{
    // A wide box makes an ellipse of the circle.
    const QImage image = fillFigure(paths[PathDataList::Circle], 0, 0, 100, 20, 100, 20);
    // Scaling both radii with the box keeps the share: π × 50 × 10 of 100 × 20 is still π / 4.
    EXPECT_NEAR(coverage(image), M_PI / 4, 0.01);
    EXPECT_EQ(::Test::alphaAt(image, 2, 10), 255);
    EXPECT_EQ(::Test::alphaAt(image, 2, 1), 0);
}

TEST(NoiseImage, PermutationHoldsEveryValueOnce)
{
    const std::vector<float> values = NoiseImage::permutation();
    ASSERT_EQ(values.size(), 65536u);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Exact comparison is sound: (k + 0.5) / 65536 is an odd number below 2^17 over 2^17, which a
    // float holds without rounding.
    for (size_t k = 0; k < sorted.size(); ++k)
        ASSERT_EQ(sorted[k], static_cast<float>((k + 0.5) / 65536.0)) << k;
    // The values must not come out already in order, and a second call must repeat the same order.
    EXPECT_NE(values, sorted);
    EXPECT_EQ(values, NoiseImage::permutation());
}

TEST(NoiseImage, SmoothNoiseSpansExactlyMinusHalfToHalf)
{
    const std::vector<float> values = NoiseImage::smooth();
    ASSERT_EQ(values.size(), 65536u);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    EXPECT_EQ(*low, -0.5f);
    EXPECT_EQ(*high, 0.5f);
    // Neighbours are close: the field is smooth, not white noise.
    double step = 0;
    // Sums the 255 steps between the first 256 values. Independent uniform values over a range of
    // 1 would differ by 1/3 on average, so a mean below 0.2 rules them out.
    for (size_t i = 1; i < 256; ++i)
        step += std::fabs(values[i] - values[i - 1]);
    EXPECT_LT(step / 255, 0.2);
}

TEST(NoiseImage, FieldsStartFromTheSharedGeneratorAtSeedZero)
{
    // Pins the seed and its first step to exact 64-bit values, so a change to either shows even if
    // the range checks above still pass.
    EXPECT_EQ(NoiseImage::seed, 0xe6664c4f32c445c6ull);
    EXPECT_EQ(System::HashRandom::step(NoiseImage::seed), 0xe8683e430d4620d0ull);
}

} // namespace
