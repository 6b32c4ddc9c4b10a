/*
 * Draws through Media::RenderTarget onto a 40 x 30 picture and reads single pixels back. A
 * DrawScope sets the area and origin for the calls made inside it and puts them back when it ends;
 * scopes nest, and the surface opens with the first and closes with the last. A control draws on
 * its root window's surface, and the window does the counting. Most checks therefore read the
 * picture after the scope's block has ended.
 */
#include "media/RenderTarget.h"

#include "platform/draw2d/PixelProbe.h"
#include "platform/text/TextFormat.h"
#include "resource/DrawingTestServices.h"

#include <gtest/gtest.h>

namespace {

using Platform::Draw2D::SolidColorBrush;

// A window's render target on a picture, with one control inside it that
// draws through the window's target.
class WindowRenderTargetTest : public ::testing::Test {
protected:
    // Runs once before the first fixture is built, so the application exists before a picture or a
    // drawing service does.
    static void SetUpTestSuite() { ::Test::ensureGuiApplication(); }

    // The members are already built when this body runs, so the target can take the picture's
    // address. The control shares the window's target and finds the window through root.
    WindowRenderTargetTest()
    {
        window.target = std::make_shared<Platform::Draw2D::RenderTarget>(&image);
        window.rectangle = {0, 0, 40, 30};
        control.target = window.target;
        control.root = &window;
    }

    ::Test::DrawingServices services;
    // Declared before the window and the control, so it is destroyed after them and outlives the
    // target that draws on it.
    QImage image = ::Test::blankImage(40, 30);
    Media::RenderTarget window;
    Media::RenderTarget control;
    SolidColorBrush white{{1, 1, 1, 1}};
};

TEST_F(WindowRenderTargetTest, NestedScopesOpenAndCloseTheSurfaceOnce)
{
    {
        Media::RenderTarget::DrawScope outer(window, 0, 0, 40, 30, true);
        EXPECT_TRUE(window.target->isDrawing());
        EXPECT_EQ(window.beginCount, 1);
        {
            // A scope on the control raises the count of its root, not its own: the window goes to
            // 2 and the control stays at 0. Closing it only lowers the count, so the surface stays
            // open for the outer scope.
            Media::RenderTarget::DrawScope inner(control, 10, 10, 20, 20, true);
            EXPECT_EQ(window.beginCount, 2);
            EXPECT_EQ(control.beginCount, 0);
            control.fillBounds(white);
        }
        EXPECT_TRUE(window.target->isDrawing());
        EXPECT_EQ(window.rectangle, (Media::RenderTarget::Rect{0, 0, 40, 30}));
    }
    EXPECT_FALSE(window.target->isDrawing());
    EXPECT_EQ(window.beginCount, 0);
    // The control's bounds run from 10 up to but not including 20 both ways: 10 x 10 = 100 pixels,
    // with (20, 20) outside.
    EXPECT_EQ(::Test::inkCount(image), 100);
    EXPECT_EQ(::Test::alphaAt(image, 10, 10), 255);
    EXPECT_EQ(::Test::alphaAt(image, 20, 20), 0);
}

TEST_F(WindowRenderTargetTest, SameAbsoluteRectanglePushesNoClipButRelativeOnesDo)
{
    Media::RenderTarget::DrawScope outer(window, 0, 0, 40, 30, true);
    EXPECT_EQ(window.target->clipDepth(), 0);
    {
        // The same numbers given as relative coordinates push a clip even though the area does not
        // change; the absolute scope above pushed none.
        Media::RenderTarget::DrawScope relative(window, 0, 0, 40, 30, false);
        EXPECT_EQ(window.target->clipDepth(), 1);
        Media::RenderTarget::DrawScope moved(window, 5, 6, 15, 16, false);
        // The scope takes edges, while the rectangle stores a position and a size: 5, 6, 15, 16
        // becomes 10 x 10 at (5, 6).
        EXPECT_EQ(window.rectangle, (Media::RenderTarget::Rect{5, 6, 10, 10}));
        EXPECT_EQ(window.origin.x, 5);
        EXPECT_EQ(window.target->clipDepth(), 2);
        // Far larger than the scope, so only the clip can bring the ink down to 100 pixels.
        window.fillRectangle(-100, -100, 100, 100, white);
    }
    EXPECT_EQ(window.target->clipDepth(), 0);
    EXPECT_EQ(::Test::inkCount(image), 100);
    EXPECT_EQ(::Test::alphaAt(image, 5, 6), 255);
}

TEST_F(WindowRenderTargetTest, LinesAndOutlinesGoThroughPixelCentres)
{
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 30, true);
        // Moved by half a pixel, the line runs from 0.5 to 10.5. It fills row 0 and covers the
        // pixels at both ends by half, about 127 of 255.
        window.drawLine(0, 0, 10, 0, white);
        window.drawRectangle(0, 10, 10, 20, white);
    }
    EXPECT_NEAR(::Test::alphaAt(image, 0, 0), 127, 1);
    EXPECT_EQ(::Test::alphaAt(image, 5, 0), 255);
    EXPECT_NEAR(::Test::alphaAt(image, 10, 0), 127, 1);
    EXPECT_EQ(::Test::alphaAt(image, 5, 1), 0);
    // The outline (0.5, 10.5) – (9.5, 19.5) covers whole border pixels.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(::Test::alphaAt(image, i, 10), 255) << i;
        EXPECT_EQ(::Test::alphaAt(image, i, 19), 255) << i;
        EXPECT_EQ(::Test::alphaAt(image, 0, 10 + i), 255) << i;
        EXPECT_EQ(::Test::alphaAt(image, 9, 10 + i), 255) << i;
    }
    EXPECT_EQ(::Test::alphaAt(image, 5, 15), 0);
    // The outline stops in column 9, one short of the given right edge, so column 10 must stay
    // empty.
    EXPECT_EQ(::Test::alphaAt(image, 10, 15), 0);
}

TEST_F(WindowRenderTargetTest, TextWithoutSizeReachesTheRectangleEdges)
{
    auto format = std::make_shared<Platform::Text::TextFormat>(L"DejaVu Sans", 14.0f);
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 30, true);
        Media::RenderTarget::DrawScope inner(control, 5, 5, 25, 25, true);
        // Without a size the text gets the rest of the control's rectangle. Its long first line
        // and three rows are meant to overrun the 20 x 20 area, and ink may appear only from 5 to
        // 24 in both directions.
        control.drawText(L"WWWWWWWWWW\nWWWW\nWWWW", format, white, 0, 0);
    }
    int ink = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (::Test::alphaAt(image, x, y) == 0)
                continue;
            ++ink;
            EXPECT_TRUE(x >= 5 && x < 25 && y >= 5 && y < 25) << x << "," << y;
        }
    }
    // An empty picture would pass the check inside the loop, so some ink is required as well.
    EXPECT_GT(ink, 50);
}

TEST_F(WindowRenderTargetTest, FillPathTakesThreePointsAndDrawPathClosesTheOutline)
{
    // Four points, of which fillPath uses three. Had (39, 29) been taken too, the shape would
    // cover (30, 25).
    const float points[] = {0, 0, 20, 0, 0, 20, 39, 29};
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 30, true);
        window.fillPath(points, white);
    }
    EXPECT_EQ(::Test::alphaAt(image, 3, 3), 255);
    EXPECT_EQ(::Test::alphaAt(image, 30, 25), 0);

    // Wiped so that the filled triangle cannot lend ink to the outline checks.
    image.fill(Qt::transparent);
    const float square[] = {10.5f, 10.5f, 30.5f, 10.5f, 30.5f, 20.5f};
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 30, true);
        // The count is in points, not floats: six values make 3.
        window.drawPath(square, 3, white, 1.0f);
    }
    // The closing edge from (30.5, 20.5) back to (10.5, 10.5) is drawn.
    EXPECT_GT(::Test::alphaAt(image, 20, 15), 100);
    // Inside the triangle but away from its edges, so the path is outlined and not filled.
    EXPECT_EQ(::Test::alphaAt(image, 25, 12), 0);
}

TEST_F(WindowRenderTargetTest, IconPartsScaleWithTheIconBox)
{
    // Icon parts use a unit box. Drawn at (10, 0) with size 20, the triangle gets the corners (10,
    // 0), (30, 0) and (10, 20), and the rectangle spans (20, 10) to (30, 20).
    const float triangle[] = {0, 0, 1, 0, 0, 1};
    const float rectangle[] = {0.5f, 0.5f, 1, 1};
    // Two end points and a width, all scaled with the box: y = 0.25 x 20 = 5 and width 0.1 x 20 =
    // 2, which fills rows 4 and 5.
    const std::vector<Media::IconSegment> segments{{0, 0.25f, 1, 0.25f, 0.1f}};
    Media::Icon icon{triangle, rectangle, &segments};
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 30, true);
        window.drawIcon(icon, 10, 0, 20, 20, white);
    }
    EXPECT_EQ(::Test::alphaAt(image, 12, 1), 255);  // triangle
    EXPECT_EQ(::Test::alphaAt(image, 25, 15), 255); // rectangle
    // Just beyond the triangle's slanted edge and left of the rectangle, so no part reaches it.
    EXPECT_EQ(::Test::alphaAt(image, 15, 15), 0);
    EXPECT_EQ(::Test::alphaAt(image, 28, 5), 255);  // segment at y = 5, 2 pixels wide
    EXPECT_EQ(::Test::alphaAt(image, 28, 8), 0);
}

TEST_F(WindowRenderTargetTest, GradientRectRunsAcrossTheRectangle)
{
    Platform::Draw2D::LinearGradientBrush gradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}},
                                                   Platform::Draw2D::ExtendMode::Clamp);
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 30, true);
        window.fillGradientRect(10, 0, 30, 10, gradient);
    }
    EXPECT_GT(qRed(image.pixel(10, 5)), 230);
    EXPECT_GT(qBlue(image.pixel(29, 5)), 230);
    EXPECT_EQ(::Test::alphaAt(image, 9, 5), 0);
    // The fill sets the end points on the brush it is given, here at half the height of 10. A
    // brush used again carries the points of its last fill.
    EXPECT_EQ(gradient.startPoint().y, 5.0f);
}

TEST_F(WindowRenderTargetTest, VerticalGradientRectRunsFromTheTopToTheCentreAndHoldsItsEndBelow)
{
    Platform::Draw2D::LinearGradientBrush gradient({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}},
                                                   Platform::Draw2D::ExtendMode::Clamp);
    {
        Media::RenderTarget::DrawScope scope(window, 2, 4, 40, 30, true);
        window.fillVerticalGradientRect(10, 0, 30, 20, gradient);
    }
    // The scope's origin moves the rectangle to (12, 4)-(32, 24).
    EXPECT_GT(qRed(image.pixel(20, 4)), 230);
    // The rectangle's centre is at y = 14, where the gradient ends. Clamping holds blue from there
    // down, so rows 15 and 23 both show it.
    EXPECT_GT(qBlue(image.pixel(20, 15)), 230);
    EXPECT_GT(qBlue(image.pixel(20, 23)), 230);
    EXPECT_EQ(::Test::alphaAt(image, 20, 24), 0);
    EXPECT_EQ(::Test::alphaAt(image, 11, 10), 0);
    // The gradient line runs down the middle: x = (12 + 32) / 2 = 22.
    EXPECT_EQ(gradient.startPoint().x, 22.0f);
    EXPECT_EQ(gradient.endPoint().y, 14.0f);
}

TEST_F(WindowRenderTargetTest, FailedDrawingIsReportedWhenTheLastLevelCloses)
{
    window.beginDraw();
    // A clip left on the stack makes the surface's own end call fail, which endDraw has to turn
    // into an exception.
    window.target->pushAxisAlignedClip({0, 0, 5, 5}, Platform::Draw2D::AntialiasMode::Aliased);
    try {
        window.endDraw();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("target->EndDraw"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Media::RenderTarget::endDraw"), std::string::npos) << e.what();
    }
    // The count is back at 0 even though closing failed, so a later beginDraw starts again from
    // the first level.
    EXPECT_EQ(window.beginCount, 0);
}

} // namespace
