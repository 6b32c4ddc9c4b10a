/*
 * Draws small pictures through RenderTarget and reads the pixels back to pin down its rules for
 * coverage, clips, brushes, bitmaps, text and errors. Most tests build a Canvas, draw on its
 * target, call end() and then inspect its image. Coordinates mostly lie on pixel edges or centres,
 * so the expected values follow from simple arithmetic. Unbalanced clips and drawing outside
 * beginDraw() show up in the result of endDraw(), not at the call that caused them. The last test
 * draws one scene at two colour depths and compares the results.
 */
#include "platform/draw2d/Factory.h"
#include "platform/draw2d/RenderTarget.h"
#include "platform/draw2d/PixelProbe.h"
#include "platform/text/TextFormat.h"

#include <gtest/gtest.h>

using namespace Platform::Draw2D;
using Test::alphaAt;
using Test::blankImage;
using Test::inkCount;

namespace {

const ColorF white{1, 1, 1, 1};

// A picture with a target that is already drawing. Call end() once, before looking at the pixels.
// Do not copy a Canvas: the target is built with the address of this object's own image.
struct Canvas {
    explicit Canvas(int width, int height, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
        : image(blankImage(width, height, format)), target(&image)
    {
        target.beginDraw();
    }
    Result end() { return target.endDraw(); }

    // The image must be declared before the target: members are built in this order and destroyed
    // in reverse, so the picture exists for as long as the target that draws on it.
    QImage image;
    RenderTarget target;
};

TEST(RenderTarget, LineThroughPixelCentresCoversOneRowExactly)
{
    Canvas canvas(16, 4);
    SolidColorBrush brush(white);
    // A stroke of width 1 around y = 1.5 spans y from 1 to 2, which is exactly row 1. Along x it
    // runs from 0.5 to 10.5, so pixels 0 and 10 are half covered and 1 to 9 fully.
    canvas.target.drawLine({0.5f, 1.5f}, {10.5f, 1.5f}, brush, 1.0f);
    ASSERT_EQ(canvas.end(), Ok);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(alphaAt(canvas.image, x, 0), 0) << x;
        EXPECT_EQ(alphaAt(canvas.image, x, 2), 0) << x;
        // Flat caps end the line exactly at its end points, in the middle
        // of the first and the last pixel.
        const int expected = x == 0 || x == 10 ? 127 : x < 10 ? 255 : 0;
        EXPECT_NEAR(alphaAt(canvas.image, x, 1), expected, 1) << x;
    }
}

TEST(RenderTarget, RectangleOutlineStaysOnTheBorderPixels)
{
    Canvas canvas(12, 12);
    SolidColorBrush brush(white);
    // The stroke reaches half a pixel to both sides of the outline: around 0.5 it fills 0 to 1,
    // around 9.5 it fills 9 to 10. Hence columns and rows 0 and 9, all fully covered.
    canvas.target.drawRectangle({0.5f, 0.5f, 9.5f, 9.5f}, brush, 1.0f);
    ASSERT_EQ(canvas.end(), Ok);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // The upper limits are needed because (0, 11) has x == 0 yet lies beyond the outline.
            const bool border = (x == 0 || x == 9 || y == 0 || y == 9) && x <= 9 && y <= 9;
            EXPECT_EQ(alphaAt(canvas.image, x, y), border ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(RenderTarget, FillRectangleOnPixelEdgesIsExact)
{
    Canvas canvas(8, 8);
    canvas.target.fillRectangle({2, 3, 6, 5}, SolidColorBrush({1, 0, 0, 1}));
    ASSERT_EQ(canvas.end(), Ok);
    // 4 columns (2 to 5) times 2 rows (3 and 4); the right and bottom edges are exclusive, so
    // pixel 6 stays empty.
    EXPECT_EQ(inkCount(canvas.image), 8);
    EXPECT_EQ(canvas.image.pixel(2, 3), qRgba(255, 0, 0, 255));
    EXPECT_EQ(alphaAt(canvas.image, 6, 3), 0);
}

TEST(RenderTarget, SolidBrushOpacityScalesAlpha)
{
    Canvas canvas(4, 4);
    SolidColorBrush brush({1, 1, 1, 0.5f});
    // The opacity multiplies the colour's own alpha: 0.5 * 0.5 * 255 = 63.75, or about 64.
    brush.setOpacity(0.5f);
    canvas.target.fillRectangle({0, 0, 4, 4}, brush);
    ASSERT_EQ(canvas.end(), Ok);
    EXPECT_NEAR(alphaAt(canvas.image, 1, 1), 64, 1);
}

TEST(RenderTarget, AliasedClipKeepsWholePixelsAndNests)
{
    Canvas canvas(10, 10);
    SolidColorBrush brush(white);
    canvas.target.pushAxisAlignedClip({2, 2, 6, 6}, AntialiasMode::Aliased);
    // The inner clip reaches beyond the outer one, but nested clips intersect: x from 4 to 6 and y
    // from 2 to 6 remain, which is 2 * 4 pixels.
    canvas.target.pushAxisAlignedClip({4, 0, 10, 10}, AntialiasMode::Aliased);
    canvas.target.fillRectangle({0, 0, 10, 10}, brush);
    canvas.target.popAxisAlignedClip();
    canvas.target.popAxisAlignedClip();
    ASSERT_EQ(canvas.end(), Ok);
    EXPECT_EQ(inkCount(canvas.image), 2 * 4);
    EXPECT_EQ(alphaAt(canvas.image, 4, 2), 255);
    EXPECT_EQ(alphaAt(canvas.image, 3, 2), 0);
}

TEST(RenderTarget, PoppedClipNoLongerLimitsDrawing)
{
    Canvas canvas(10, 10);
    SolidColorBrush brush(white);
    canvas.target.pushAxisAlignedClip({0, 0, 1, 1}, AntialiasMode::Aliased);
    // If the pop did not restore the full area, one pixel would be inked instead of 100.
    canvas.target.popAxisAlignedClip();
    canvas.target.fillRectangle({0, 0, 10, 10}, brush);
    ASSERT_EQ(canvas.end(), Ok);
    EXPECT_EQ(inkCount(canvas.image), 100);
}

TEST(RenderTarget, UnbalancedClipsAndDrawingOutsideBeginAreReportedAtEnd)
{
    QImage image = blankImage(4, 4);
    RenderTarget target(&image);
    SolidColorBrush brush(white);

    target.beginDraw();
    // This clip is left open on purpose. The next round starts with beginDraw() on the same
    // target, so an error must not make the target unusable.
    target.pushAxisAlignedClip({0, 0, 2, 2}, AntialiasMode::Aliased);
    EXPECT_EQ(target.endDraw(), ClipMismatch);

    target.beginDraw();
    // A pop without a push must be survived and remembered until endDraw().
    target.popAxisAlignedClip();
    EXPECT_EQ(target.endDraw(), ClipMismatch);

    target.fillRectangle({0, 0, 4, 4}, brush); // not drawing
    EXPECT_EQ(target.endDraw(), NotDrawing);
    EXPECT_EQ(inkCount(image), 0);

    // A target without a picture has nothing to draw on; beginDraw() gives no sign of it here,
    // endDraw() does.
    RenderTarget detached;
    detached.beginDraw();
    EXPECT_EQ(detached.endDraw(), NotDrawing);
}

TEST(RenderTarget, HorizontalGradientRunsFromStartToEndColour)
{
    Canvas canvas(101, 2);
    LinearGradientBrush brush({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}, ExtendMode::Clamp);
    // The axis runs between the centres of pixels 0 and 100, so these two show the pure end
    // colours. The centre of pixel 50 is at 50.5, and (50.5 - 0.5) / 100 = 0.5 gives an even mix,
    // about 128 of red and blue.
    brush.setStartPoint({0.5f, 1});
    brush.setEndPoint({100.5f, 1});
    canvas.target.fillRectangle({0, 0, 101, 2}, brush);
    ASSERT_EQ(canvas.end(), Ok);
    EXPECT_NEAR(qRed(canvas.image.pixel(0, 0)), 255, 2);
    EXPECT_NEAR(qBlue(canvas.image.pixel(0, 0)), 0, 2);
    EXPECT_NEAR(qBlue(canvas.image.pixel(100, 0)), 255, 2);
    EXPECT_NEAR(qRed(canvas.image.pixel(50, 0)), 128, 3);
    EXPECT_NEAR(qBlue(canvas.image.pixel(50, 0)), 128, 3);
}

TEST(RenderTarget, WidthZeroDrawsNothing)
{
    Canvas canvas(8, 8);
    // Qt treats a pen of width 0 as a one-pixel cosmetic pen, so the target must not simply pass
    // this width on.
    canvas.target.drawLine({0, 4}, {8, 4}, SolidColorBrush(white), 0.0f);
    ASSERT_EQ(canvas.end(), Ok);
    EXPECT_EQ(inkCount(canvas.image), 0);
}

TEST(RenderTarget, ClearReplacesPixelsInsideTheClip)
{
    Canvas canvas(6, 6);
    canvas.target.fillRectangle({0, 0, 6, 6}, SolidColorBrush(white));
    canvas.target.pushAxisAlignedClip({0, 0, 3, 6}, AntialiasMode::Aliased);
    // Blending a fully transparent colour would change nothing; clear has to overwrite. It empties
    // 3 of the 6 columns, so 18 of the 36 pixels keep their ink.
    canvas.target.clear({0, 0, 0, 0});
    canvas.target.popAxisAlignedClip();
    ASSERT_EQ(canvas.end(), Ok);
    EXPECT_EQ(inkCount(canvas.image), 18);
    EXPECT_EQ(alphaAt(canvas.image, 0, 0), 0);
}

TEST(RenderTarget, BitmapCopiedFromTargetDrawsBackUnchanged)
{
    Canvas canvas(10, 10);
    canvas.target.fillRectangle({2, 0, 4, 10}, SolidColorBrush({0, 1, 0, 1}));
    auto bitmap = canvas.target.createBitmap(4, 10);
    // Copies in the middle of drawing, so the fill before it must already be in the picture.
    // Target columns 1 to 4 become bitmap columns 0 to 3; the green of columns 2 and 3 lands in 1
    // and 2, and bitmap columns 0 and 3 stay transparent.
    ASSERT_EQ(canvas.target.copyFromRenderTarget(*bitmap, 0, 0, {1, 0, 5, 10}), Ok);
    canvas.target.fillRectangle({0, 0, 10, 10}, SolidColorBrush({0, 0, 0, 1}));
    // Drawn at the place it was copied from and at the same size, so the green must return to
    // columns 2 and 3 over the black.
    canvas.target.drawBitmap(*bitmap, {1, 0, 5, 10}, 1.0f, InterpolationMode::NearestNeighbor);
    ASSERT_EQ(canvas.end(), Ok);
    EXPECT_EQ(canvas.image.pixel(2, 5), qRgba(0, 255, 0, 255));
    // The transparent column of the bitmap leaves what lies below.
    EXPECT_EQ(canvas.image.pixel(1, 5), qRgba(0, 0, 0, 255));
    EXPECT_EQ(canvas.image.pixel(5, 5), qRgba(0, 0, 0, 255));
}

TEST(RenderTarget, CopyOutsideTheTargetIsCutNotRead)
{
    Canvas canvas(4, 4);
    auto bitmap = canvas.target.createBitmap(8, 8);
    bitmap->image().fill(Qt::transparent);
    // Of the source just x and y from 2 to 4 exist. Those 2 * 2 pixels fill the bitmap's last
    // corner, from (6, 6) to (8, 8).
    EXPECT_EQ(canvas.target.copyFromRenderTarget(*bitmap, 6, 6, {2, 2, 100, 100}), Ok);
    // Nothing of this source lies on the target; an empty copy still counts as a success.
    EXPECT_EQ(canvas.target.copyFromRenderTarget(*bitmap, 0, 0, {10, 10, 20, 20}), Ok);
    EXPECT_EQ(canvas.end(), Ok);
}

TEST(RenderTarget, MaskPicturesTakeCoverageOnly)
{
    Canvas canvas(4, 4, QImage::Format_Alpha8);
    // Black at full alpha: the mask must hold 255, so the value comes from alpha and not from
    // brightness.
    canvas.target.fillRectangle({0, 0, 2, 4}, SolidColorBrush({0, 0, 0, 1}));
    ASSERT_EQ(canvas.end(), Ok);
    // Alpha8 has one byte per pixel, so the index into the scan line is the x coordinate.
    EXPECT_EQ(canvas.image.constScanLine(0)[0], 255);
    EXPECT_EQ(canvas.image.constScanLine(0)[3], 0);
}

TEST(RenderTarget, TextIsDrawnInsideItsClippedBox)
{
    Canvas canvas(120, 40);
    auto format = std::make_shared<Platform::Text::TextFormat>(L"DejaVu Sans", 20.0f);
    canvas.target.drawText(L"Hello world, clipped", format, {10, 5, 60, 35}, SolidColorBrush(white), true);
    ASSERT_EQ(canvas.end(), Ok);
    int inside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            if (alphaAt(canvas.image, x, y) == 0)
                continue;
            EXPECT_TRUE(x >= 10 && x < 60 && y >= 5 && y < 35) << x << "," << y;
            ++inside;
        }
    }
    // The loop alone would also accept an empty picture; this makes sure that text was drawn.
    EXPECT_GT(inside, 50);
}

} // namespace

namespace {

// Solid fills on 16-bit pictures take their own route; they must cover the
// same pixels as the painter does on 8-bit pictures.
TEST(RenderTarget, DeepPicturesMatchTheEightBitPainter)
{
    // Draws the same scene in the given format, then converts it to the 8-bit format so that both
    // results can be compared pixel by pixel.
    auto draw = [](QImage::Format format) {
        QImage image = ::Test::blankImage(60, 40, format);
        RenderTarget target(&image);
        target.beginDraw();
        target.fillRectangle({0, 0, 60, 40}, SolidColorBrush({0.2f, 0.4f, 0.6f, 0.5f}));
        // Skew and fractional shift move the edges off the pixel grid, so partly covered pixels
        // get compared too. The transform is never reset and still applies to the line at the end.
        target.setTransform(Matrix3x2{1, 0.2f, -0.1f, 1, 3.5f, 2.25f});
        // A soft clip with fractional edges and a hard clip inside it: the two kinds must also
        // work together in both formats.
        target.pushAxisAlignedClip({2.3f, 1.7f, 50.6f, 30.2f}, AntialiasMode::PerPrimitive);
        target.pushAxisAlignedClip({0, 0, 45, 40}, AntialiasMode::Aliased);
        auto path = std::make_shared<PathGeometry>();
        {
            auto sink = path->open();
            QPainterPath shape;
            shape.addEllipse(QPointF(25, 18), 20, 13);
            // The rectangle lies wholly inside the ellipse, so both routes have to treat
            // overlapping outlines alike.
            shape.addRect(10, 10, 12, 6);
            sink->addOutline(shape);
            sink->close();
        }
        SolidColorBrush red({1, 0, 0, 0.8f});
        // Together with the colour's alpha this gives 0.8 * 0.9 = 0.72, so the fill blends with
        // the background drawn first.
        red.setOpacity(0.9f);
        target.fillGeometry(*path, red);
        target.drawGeometry(*path, SolidColorBrush({0, 1, 0, 1}), 2.5f);
        target.popAxisAlignedClip();
        target.popAxisAlignedClip();
        target.drawLine({0, 35.5f}, {60, 35.5f}, SolidColorBrush({1, 1, 1, 1}), 1.0f);
        EXPECT_EQ(target.endDraw(), Ok);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage shallow = draw(QImage::Format_ARGB32_Premultiplied);
    const QImage deep = draw(QImage::Format_RGBA64_Premultiplied);
    int worst = 0;
    QPoint where;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            const QRgb a = shallow.pixel(x, y);
            const QRgb b = deep.pixel(x, y);
            // The largest difference over the four channels; the position of the worst pixel is
            // kept for the failure message.
            const int difference = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                             std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            if (difference > worst) {
                worst = difference;
                where = QPoint(x, y);
            }
        }
    }
    // Tolerance: the 8-bit picture rounds every blend step.
    EXPECT_LE(worst, 3) << where.x() << "," << where.y();
}

} // namespace
