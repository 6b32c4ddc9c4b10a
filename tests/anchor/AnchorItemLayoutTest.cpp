// One handle on screen: its points in pixels, the hit shape of each kind,
// thin outlines widened, corners kept apart and axis handles cut to length.
#include "anchor/AnchorItem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Anchor;

// A view of 200 x 100 pixels centred at (100, 50).
AnchorItem laidOut(int32_t kind, std::vector<Point2> points)
{
    AnchorItem item(kind, 0, nullptr, nullptr, 0);
    item.points = std::move(points);
    item.layout(100.0f, 50.0f, 100.0f, -50.0f);
    return item;
}

TEST(AnchorItemLayout, PointsMapToPixelsWithYDownward)
{
    const AnchorItem item = laidOut(KindPoint, {{0.5f, 0.5f}});
    ASSERT_EQ(item.screenPoints.size(), 1u);
    EXPECT_FLOAT_EQ(item.screenPoints[0][0], 150.0f);
    EXPECT_FLOAT_EQ(item.screenPoints[0][1], 25.0f);
    EXPECT_FLOAT_EQ(item.centerX, 150.0f);
    EXPECT_FLOAT_EQ(item.centerY, 25.0f);
}

TEST(AnchorItemLayout, EachKindIsHitWithinItsOwnReach)
{
    struct Case {
        int32_t kind;
        int32_t dx, dy; // from the handle's point at (100, 50)
        bool hit;
    };
    for (const Case c : {Case{KindPoint, 36, 0, true}, Case{KindPoint, 36, 1, false},
                         Case{KindFilterPoint, 12, 16, true}, Case{KindFilterPoint, 15, 15, false},
                         Case{KindItemPoint, 10, 0, true}, Case{KindItemPoint, 8, 7, false},
                         Case{KindCorner, 6, -6, true}, Case{KindCorner, 7, 0, false},
                         Case{KindCross, 0, 0, false}, Case{KindGuide, 0, 0, false}}) {
        std::vector<Point2> points{{0.0f, 0.0f}};
        if (c.kind == KindCorner)
            points = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
        const AnchorItem item = laidOut(c.kind, points);
        EXPECT_EQ(item.hitTest(100 + c.dx, 50 + c.dy), c.hit) << c.kind << " " << c.dx << "," << c.dy;
    }
}

TEST(AnchorItemLayout, PolygonIsHitInsideByWinding)
{
    // 100 x 50 pixels around the centre.
    const AnchorItem box = laidOut(KindPolygon, {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}});
    EXPECT_TRUE(box.hitTest(100, 50));
    EXPECT_TRUE(box.hitTest(51, 26));
    EXPECT_FALSE(box.hitTest(151, 50));
    EXPECT_FALSE(box.hitTest(100, 76));
    EXPECT_FLOAT_EQ(box.radius, std::sqrt(50.0f * 50.0f + 25.0f * 25.0f));
}

TEST(AnchorItemLayout, ASliverPolygonIsWidenedAroundItsCentreLine)
{
    // A polygon seen edge-on: 100 pixels long, 2 pixels high.
    const AnchorItem sliver = laidOut(KindPolygon, {{-0.5f, 0.02f}, {-0.5f, -0.02f}, {0.5f, -0.02f}, {0.5f, 0.02f}});
    EXPECT_TRUE(sliver.hitTest(100, 57));
    EXPECT_TRUE(sliver.hitTest(140, 43));
    EXPECT_FALSE(sliver.hitTest(100, 60));
    EXPECT_FALSE(sliver.hitTest(152, 50));
    // One that shrank to a point becomes a square of 16 pixels.
    const AnchorItem dot = laidOut(KindPolygon, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    EXPECT_TRUE(dot.hitTest(107, 57));
    EXPECT_FALSE(dot.hitTest(109, 50));
}

TEST(AnchorItemLayout, CornerMovesAwayFromANeighbourTooClose)
{
    // The neighbour lies 4 pixels to the left: the corner moves 6 pixels
    // right (half of 16 - 4); the far neighbour does not move it.
    const AnchorItem corner = laidOut(KindCorner, {{0.0f, 0.0f}, {-0.04f, 0.0f}, {0.0f, -0.8f}});
    EXPECT_FLOAT_EQ(corner.screenPoints[0][0], 106.0f);
    EXPECT_FLOAT_EQ(corner.screenPoints[0][1], 50.0f);
}

TEST(AnchorItemLayout, AxisHandleIsOneWorldUnitScaled)
{
    // The third point is one world unit (2 pixels) right of the start; the
    // end, 20 pixels away, becomes 10 pixels long.
    AnchorItem axis = laidOut(KindLine, {{0.0f, 0.0f}, {0.2f, 0.0f}, {0.02f, 0.0f}});
    EXPECT_FLOAT_EQ(axis.screenPoints[1][0], 110.0f);
    EXPECT_FLOAT_EQ(axis.handleA[0], 4.0f);
    EXPECT_TRUE(axis.hitTest(113, 54));
    EXPECT_FALSE(axis.hitTest(120, 50));
}

} // namespace
