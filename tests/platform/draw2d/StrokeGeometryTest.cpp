/*
 * Checks the shapes that strokes, path geometries and elliptical arcs produce, partly through the
 * pixels they cover and partly through the paths themselves. Stroke tests turn one pixel row into
 * a text of # and . so that dashes and caps can be read directly. Geometry tests build a path
 * through its sink: open, begin a figure, add lines or arcs, end the figure, close, and then use
 * the path. Arc tests compare the middle of an arc with a point worked out by hand, which tells
 * the possible arcs between two ends apart.
 */
#include "platform/draw2d/EllipticalArc.h"
#include "platform/draw2d/Factory.h"
#include "platform/draw2d/PixelProbe.h"
#include "platform/draw2d/RenderTarget.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Platform::Draw2D;
using Test::alphaAt;
using Test::blankImage;
using Test::inkCount;

namespace {

const ColorF white{1, 1, 1, 1};

// Draws a horizontal line at y = 4.5 from x0 to x1 with the style and returns
// the coverage of row 4.
std::vector<int> strokeRow(float x0, float x1, float width, const StrokeStyle* style, int imageWidth = 40)
{
    QImage image = blankImage(imageWidth, 9);
    RenderTarget target(&image);
    target.beginDraw();
    // Without smoothing, a pixel is either on or off, which suits the pattern text.
    target.setAntialiasMode(AntialiasMode::Aliased);
    target.drawLine({x0, 4.5f}, {x1, 4.5f}, SolidColorBrush(white), width, style);
    EXPECT_EQ(target.endDraw(), Ok);
    // Holds 1 for a pixel with alpha above 127 and 0 for the others, not the alpha itself.
    std::vector<int> row;
    for (int x = 0; x < imageWidth; ++x)
        row.push_back(alphaAt(image, x, 4) > 127);
    return row;
}

std::string pattern(const std::vector<int>& row)
{
    std::string text;
    for (int on : row)
        text.push_back(on ? '#' : '.');
    return text;
}

TEST(StrokeStyle, DashPatternsScaleWithTheStrokeWidth)
{
    Factory factory;
    StrokeStyleProperties custom;
    custom.dashStyle = DashStyle::Custom;
    // Dash lengths count in stroke widths: at width 1 this means 3 pixels on and 3 off.
    auto threeThree = factory.createStrokeStyle(custom, {3, 3});
    StrokeStyleProperties dash;
    dash.dashStyle = DashStyle::Dash;
    auto predefined = factory.createStrokeStyle(dash);

    struct Case {
        const StrokeStyle* style;
        float width;
        const char* expected;
    };
    // At width 1 the predefined dash gives 2 on and 2 off; at width 2 it doubles to 4 and 4, so 20
    // pixels hold two periods of 8 and one more dash of 4. A null style means a solid line.
    const Case cases[] = {
        {threeThree.get(), 1, "###...###...###...##"},
        {predefined.get(), 1, "##..##..##..##..##.."},
        {predefined.get(), 2, "####....####....####"},
        {nullptr, 1, "####################"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pattern(strokeRow(0, 20, c.width, c.style, 20)), c.expected) << c.width;
}

TEST(StrokeStyle, CapsExtendTheLineEndsByHalfTheWidth)
{
    Factory factory;
    auto withCap = [&](CapStyle cap) {
        StrokeStyleProperties p;
        p.startCap = p.endCap = p.dashCap = cap;
        return factory.createStrokeStyle(p);
    };
    auto square = withCap(CapStyle::Square);
    auto round = withCap(CapStyle::Round);
    // Without a style the ends are flat: exactly the 10 pixels from 10 to 19.
    EXPECT_EQ(pattern(strokeRow(10, 20, 4, nullptr, 30)), "..........##########..........");
    // Half of width 4 is 2 pixels more at either end, so the line covers 8 to 21, 14 pixels in
    // all.
    EXPECT_EQ(pattern(strokeRow(10, 20, 4, square.get(), 30)), "........##############........");
    // Round caps reach as far on the centre line.
    EXPECT_EQ(pattern(strokeRow(10, 20, 4, round.get(), 30)), "........##############........");
}

// Strokes a right-angle corner (2,10) → (10,10) → (10,2) with width 4 and
// returns the coverage of the outer corner pixel (11, 11).
int cornerCoverage(LineJoin join, float miterLimit)
{
    Factory factory;
    StrokeStyleProperties p;
    p.lineJoin = join;
    p.miterLimit = miterLimit;
    auto style = factory.createStrokeStyle(p);
    auto path = factory.createPathGeometry();
    auto sink = path->open();
    // Begun hollow and ended open, so the path has a single join, the one at (10, 10).
    sink->beginFigure({2, 10}, FigureBegin::Hollow);
    const PointF points[] = {{10, 10}, {10, 2}};
    sink->addLines(points, 2);
    sink->endFigure(FigureEnd::Open);
    EXPECT_EQ(sink->close(), Ok);
    QImage image = blankImage(16, 16);
    RenderTarget target(&image);
    target.beginDraw();
    target.drawGeometry(*path, SolidColorBrush(white), 4, style.get());
    EXPECT_EQ(target.endDraw(), Ok);
    // With half the width being 2, the outer edges meet at (12, 12). Pixel (11, 11) spans 11 to 12
    // both ways and is the very tip of a full miter.
    return alphaAt(image, 11, 11);
}

TEST(StrokeStyle, JoinsShapeTheOuterCorner)
{
    EXPECT_EQ(cornerCoverage(LineJoin::Miter, 10), 255);
    // The bevel cuts from (10, 12) to (12, 10) and meets this pixel just at its inner corner. The
    // round join, a circle of radius 2 around (10, 10), covers part of it, so it must lie between
    // bevel and miter.
    EXPECT_LT(cornerCoverage(LineJoin::Bevel, 10), 140);
    EXPECT_LT(cornerCoverage(LineJoin::Round, 10), 200);
    EXPECT_GT(cornerCoverage(LineJoin::Round, 10), cornerCoverage(LineJoin::Bevel, 10));
    // A right angle needs a limit of √2; below it the miter is cut back.
    EXPECT_LT(cornerCoverage(LineJoin::MiterOrBevel, 1), 140);
    EXPECT_EQ(cornerCoverage(LineJoin::MiterOrBevel, 2), 255);
}

TEST(StrokeStyle, BadCustomDashesBecomeUsable)
{
    StrokeStyleProperties p;
    p.dashStyle = DashStyle::Custom;
    // Dashes without any length leave an empty list.
    EXPECT_TRUE(StrokeStyle(p, {0, 0}).dashes().empty());
    // An odd count is repeated to make pairs of dash and gap: {2} becomes {2, 2}.
    EXPECT_EQ(StrokeStyle(p, {2}).dashes(), (std::vector<float>{2, 2}));
    // Three values doubled make six. Had the negative and the NaN entry been dropped, {3} would
    // have become two, so bad entries are replaced and keep their place.
    EXPECT_EQ(StrokeStyle(p, {-1, NAN, 3}).dashes().size(), 6u);
}

TEST(Geometry, HollowFiguresAreStrokedButNotFilled)
{
    Factory factory;
    auto path = factory.createPathGeometry();
    auto sink = path->open();
    sink->beginFigure({1, 1}, FigureBegin::Hollow);
    const PointF square[] = {{9, 1}, {9, 9}, {1, 9}};
    sink->addLines(square, 3);
    sink->endFigure(FigureEnd::Closed);
    ASSERT_EQ(sink->close(), Ok);
    // A geometry is written once: after its sink has been closed, open() gives null.
    EXPECT_EQ(path->open(), nullptr);

    QImage image = blankImage(10, 10);
    RenderTarget target(&image);
    target.beginDraw();
    target.fillGeometry(*path, SolidColorBrush(white));
    EXPECT_EQ(target.endDraw(), Ok);
    EXPECT_EQ(inkCount(image), 0);
}

TEST(Geometry, OpenFiguresStayOpenWhenStroked)
{
    Factory factory;
    auto path = factory.createPathGeometry();
    auto sink = path->open();
    // Filled concerns filling alone; whether the stroke joins the end to the start is decided by
    // endFigure.
    sink->beginFigure({2.5f, 2.5f}, FigureBegin::Filled);
    const PointF points[] = {{17.5f, 2.5f}, {17.5f, 17.5f}};
    sink->addLines(points, 2);
    sink->endFigure(FigureEnd::Open);
    // One sink can take several figures, and each chooses its own fill and end.
    sink->beginFigure({2.5f, 10.5f}, FigureBegin::Hollow);
    sink->addLine({5.5f, 10.5f});
    sink->endFigure(FigureEnd::Open);
    ASSERT_EQ(sink->close(), Ok);

    QImage image = blankImage(20, 20);
    RenderTarget target(&image);
    target.beginDraw();
    target.setAntialiasMode(AntialiasMode::Aliased);
    target.drawGeometry(*path, SolidColorBrush(white), 1);
    EXPECT_EQ(target.endDraw(), Ok);
    // No closing diagonal from (17.5, 17.5) back to (2.5, 2.5).
    EXPECT_EQ(alphaAt(image, 10, 10), 0);
    // The leg at x = 17.5 with width 1 covers column 17, and the short line at y = 10.5 covers row
    // 10 from x = 2.5 to 5.5, which includes pixel 4.
    EXPECT_EQ(alphaAt(image, 17, 10), 255);
    EXPECT_EQ(alphaAt(image, 4, 10), 255);
}

TEST(Geometry, UnfinishedFigureAndUseAfterCloseAreReported)
{
    Factory factory;
    auto path = factory.createPathGeometry();
    auto sink = path->open();
    sink->beginFigure({0, 0}, FigureBegin::Filled);
    sink->addLine({1, 1});
    // endFigure is missing. The error is reported, yet the sink is closed all the same, as the
    // next call shows.
    EXPECT_EQ(sink->close(), FigureOpen);
    EXPECT_EQ(sink->close(), SinkClosed);
    sink->addLine({4, 4});
    // The start and the first line make two elements; the line added after closing has been
    // ignored.
    EXPECT_EQ(path->strokePath().elementCount(), 2);
}

TEST(Geometry, TransformedGeometryMovesTheShape)
{
    Factory factory;
    auto path = factory.createPathGeometry();
    auto sink = path->open();
    sink->beginFigure({0, 0}, FigureBegin::Filled);
    const PointF points[] = {{4, 0}, {4, 2}, {0, 2}};
    sink->addLines(points, 3);
    sink->endFigure(FigureEnd::Closed);
    ASSERT_EQ(sink->close(), Ok);
    // The box from (0, 0) to (4, 2) moves by (3, 5) and must end up from (3, 5) to (7, 7).
    auto moved = factory.createTransformedGeometry(path, Matrix3x2::translation(3, 5));
    const RectF box = moved->bounds();
    EXPECT_FLOAT_EQ(box.left, 3);
    EXPECT_FLOAT_EQ(box.top, 5);
    EXPECT_FLOAT_EQ(box.right, 7);
    EXPECT_FLOAT_EQ(box.bottom, 7);
}

// Appends one arc to a new path and returns the point halfway along it. On the way it checks that
// the path ends at the requested point, within 1e-9.
QPointF arcMidpoint(QPointF from, QPointF to, double rx, double ry, double rotation, bool large, bool clockwise)
{
    QPainterPath path;
    // appendArc takes no start point; the arc begins at the path's current position.
    path.moveTo(from);
    appendArc(path, to.x(), to.y(), rx, ry, rotation, large, clockwise);
    EXPECT_NEAR(path.currentPosition().x(), to.x(), 1e-9);
    EXPECT_NEAR(path.currentPosition().y(), to.y(), 1e-9);
    return path.pointAtPercent(0.5);
}

TEST(EllipticalArc, EndpointArcsPickTheRightCentreAndSide)
{
    struct Case {
        QPointF from, to;
        double rx, ry, rotation;
        bool large, clockwise;
        QPointF middle;
    };
    // How far the point at 45 degrees on a circle of radius 10 lies from the centre along x and y,
    // about 7.07. For the small clockwise arc the centre is (0, 10), so its middle is (7.07,
    // 2.93).
    const double d = 10 / std::sqrt(2.0);
    // In the last row the radius of 10 stands upright after the turn. The ends are 20 apart and so
    // form the whole long axis around (0, 10); the middle lies the short radius of 5 to the right,
    // at (5, 10).
    const Case cases[] = {
        // Half circle over the bottom (clockwise on a y-down picture) and over the top.
        {{10, 0}, {-10, 0}, 10, 10, 0, false, true, {0, 10}},
        {{10, 0}, {-10, 0}, 10, 10, 0, false, false, {0, -10}},
        // Quarter circles: small and large arcs around the two possible centres.
        {{0, 0}, {10, 10}, 10, 10, 0, false, true, {d, 10 - d}},
        {{0, 0}, {10, 10}, 10, 10, 0, false, false, {10 - d, d}},
        {{0, 0}, {10, 10}, 10, 10, 0, true, true, {10 + d, -d}},
        // Radii too small grow until the arc reaches: a half circle of radius 5.
        {{0, 0}, {10, 0}, 1, 1, 0, false, true, {5, -5}},
        // An ellipse turned by 90 degrees swaps its axes.
        {{0, 0}, {0, 20}, 10, 5, 90, false, true, {5, 10}},
    };
    for (const Case& c : cases) {
        const QPointF middle = arcMidpoint(c.from, c.to, c.rx, c.ry, c.rotation, c.large, c.clockwise);
        EXPECT_NEAR(middle.x(), c.middle.x(), 0.05) << c.middle.x() << "," << c.middle.y();
        EXPECT_NEAR(middle.y(), c.middle.y(), 0.05) << c.middle.x() << "," << c.middle.y();
    }
}

TEST(EllipticalArc, ZeroRadiusIsALineAndNonFiniteEndsAreIgnored)
{
    QPainterPath path;
    path.moveTo(0, 0);
    // One zero radius is enough to get a straight line: the start and one line make two elements.
    appendArc(path, 10, 0, 0, 5, 0, false, true);
    EXPECT_EQ(path.elementCount(), 2);
    // A NaN end must leave the path as it was; otherwise the next arc would start from a broken
    // position.
    appendArc(path, NAN, 0, 5, 5, 0, false, true);
    EXPECT_EQ(path.elementCount(), 2);
    appendArc(path, 10, 0, 5, 5, 0, false, true); // same point: nothing
    EXPECT_EQ(path.elementCount(), 2);
}

TEST(Geometry, FilledCircleFromTwoArcsMatchesTheDisc)
{
    Factory factory;
    auto path = factory.createPathGeometry();
    auto sink = path->open();
    sink->beginFigure({30, 15}, FigureBegin::Filled);
    // The circle takes two halves because an arc that ends where it starts adds nothing. At
    // exactly half a turn the large and the small arc are the same.
    sink->addArc({{0, 15}, {15, 15}, 0, SweepDirection::Clockwise, ArcSize::Large});
    sink->addArc({{30, 15}, {15, 15}, 0, SweepDirection::Clockwise, ArcSize::Large});
    sink->endFigure(FigureEnd::Closed);
    ASSERT_EQ(sink->close(), Ok);
    QImage image = blankImage(30, 30);
    RenderTarget target(&image);
    target.beginDraw();
    target.fillGeometry(*path, SolidColorBrush(white));
    EXPECT_EQ(target.endDraw(), Ok);
    // Pixels on the rim count by their share of coverage, so the sum approaches the area of the
    // disc, about 706.9 pixels.
    double covered = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            covered += alphaAt(image, x, y) / 255.0;
    // Curves are flattened into chords when filled: within one percent.
    EXPECT_NEAR(covered, M_PI * 15 * 15, 7.0);
    EXPECT_EQ(alphaAt(image, 15, 15), 255);
    // The centre of this pixel is about 19 away from the middle of the disc, well beyond the
    // radius of 15.
    EXPECT_EQ(alphaAt(image, 1, 1), 0);
}

} // namespace
