// The builders of icon buttons, axis handles and box corners.
#include "anchor/AnchorList.h"

#include <gtest/gtest.h>

namespace {

using namespace Anchor;

Matrix4 identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// w = z + 2: in front exactly for z > 0.
Matrix4 perspective()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2};
}

TEST(AnchorHandleBuilders, IconIsAClickOnlyButtonAtTheTopRight)
{
    AnchorList list;
    AnchorItem& icon = pushImageAnchor(list, nullptr, nullptr, TargetClippingView, 3);
    EXPECT_EQ(icon.kind, KindImage);
    EXPECT_EQ(icon.flags, 0x68000u);
    EXPECT_EQ(icon.points, (std::vector<Point2>{{0, 0}, {32, 32}}));
    EXPECT_EQ(icon.imageKind, 3);
}

TEST(AnchorHandleBuilders, AxisHandleNeedsTwoDistinctPointsInFront)
{
    struct Case {
        Vector4 start, end;
        bool made;
    };
    for (const Case& c : {Case{{0, 0, 1, 2}, {1, 0, 1, 2}, true}, Case{{0, 0, 1, 2}, {0, 0, 2, 4}, false},
                          Case{{0, 0, -1, 0.5f}, {1, 0, 1, 2}, false}}) {
        AnchorList list;
        AnchorItem& line = pushLineAnchor(list, c.start, c.end, nullptr, nullptr, 0, 5, 6, 7, identity(), 0x100004);
        EXPECT_EQ(list.size(), c.made ? 1u : 0u);
        if (!c.made)
            continue;
        EXPECT_EQ(line.kind, KindLine);
        EXPECT_EQ(line.flags, 0x100004u);
        // Start, end, and one unit right of the start at its depth (w = 2).
        EXPECT_EQ(line.points, (std::vector<Point2>{{0, 0}, {0.5f, 0}, {0.5f, 0}}));
        EXPECT_EQ(line.position, (Vector4{5, 6, 7, 1}));
        EXPECT_EQ(line.currentPosition, line.position);
    }
}

TEST(AnchorHandleBuilders, AxisHandleUnitIsOneWorldUnitOfItsMatrix)
{
    // A matrix that turns the world a quarter turn and takes 3 clip units
    // per world unit: one world unit right of the start is 3 / w there.
    struct Case {
        Matrix4 matrix;
        float unit;
    };
    const Matrix4 turnedAndScaled = {0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2};
    for (const Case& c : {Case{identity(), 1.0f}, Case{turnedAndScaled, 3.0f}}) {
        AnchorList list;
        AnchorItem& line =
            pushLineAnchor(list, {0.5f, 0, 1, 2}, {1, 0, 1, 2}, nullptr, nullptr, 0, 0, 0, 0, c.matrix, 0x100004);
        ASSERT_EQ(line.points.size(), 3u) << c.unit;
        EXPECT_EQ(line.points[2], (Point2{0.25f + c.unit / 2, 0})) << c.unit;
    }
}

TEST(AnchorHandleBuilders, BoxGetsFourCornersWithTheirSides)
{
    AnchorList list;
    BoxDragData data;
    data.position = {1, 2, 3, 1};
    data.handleA = {0, 0, 0, 0.5f};
    data.anchorPosition = {4, 5, 6};
    pushBoxAnchors(list, nullptr, nullptr, TargetPosition, 2, 4, identity(), data, 0x400000);
    ASSERT_EQ(list.size(), 4u);
    const uint32_t flags[4] = {0x6080A0, 0x6080C0, 0x608120, 0x608140};
    const Point2 corners[4] = {{-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
    for (size_t i = 0; i < 4; ++i) {
        const AnchorItem& item = list.items[i];
        EXPECT_EQ(item.kind, KindCorner);
        EXPECT_EQ(item.flags, flags[i]) << i;
        EXPECT_EQ(item.points[0], corners[i]) << i;
        EXPECT_EQ(item.points.size(), 3u);
        EXPECT_EQ(item.anchorPosition, (Vector4{4, 5, 6, 1}));
        EXPECT_EQ(item.handleA[3], 0.5f);
        EXPECT_EQ(item.currentPosition, data.position);
    }
    // The neighbours of the first corner share its edges.
    EXPECT_EQ(list.items[0].points[1], corners[1]);
    EXPECT_EQ(list.items[0].points[2], corners[2]);

    // Behind the camera, or collapsed to a line: no corner.
    AnchorList none;
    pushBoxAnchors(none, nullptr, nullptr, TargetPosition, 2, 0, identity(), data, 0);
    Matrix4 behind = perspective();
    behind[14] = -5; // every point moved behind the camera
    pushBoxAnchors(none, nullptr, nullptr, TargetPosition, 2, 4, behind, data, 0);
    EXPECT_EQ(none.size(), 0u);
}

TEST(AnchorHandleBuilders, BoxCornersThroughTheLocalMatrixKeepTheOppositeCorner)
{
    AnchorList list;
    BoxDragData data;
    data.handleA = {0, 0, 0, 1};
    // Box points doubled and moved by (10, 20, 30).
    data.local = Matrix4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    pushBoxAnchors(list, nullptr, nullptr, TargetPosition, 2, 4, identity(), data, 0);
    ASSERT_EQ(list.size(), 4u);
    // Each corner's drag starts at the corner and holds the one across.
    const Vector4 corners[4] = {{8, 16, 30, 1}, {12, 16, 30, 1}, {8, 24, 30, 1}, {12, 24, 30, 1}};
    for (size_t i = 0; i < 4; ++i) {
        const AnchorItem& item = list.items[i];
        EXPECT_EQ(item.position, corners[i]) << i;
        EXPECT_EQ(item.currentPosition, corners[i]) << i;
        EXPECT_EQ(item.anchorPosition, corners[3 - i]) << i;
    }
}

} // namespace
