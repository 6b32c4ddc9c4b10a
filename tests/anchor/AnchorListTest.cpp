// The anchor builders: projection to device coordinates, what lies behind
// the camera, the cut of outlines at the near side and the split of paths
// into runs in front of the camera.
#include "anchor/AnchorList.h"

#include <gtest/gtest.h>

namespace {

using namespace Anchor;

// x' = x, y' = y, z' = z, w' = z + 2: a point is in front exactly while
// (z + 2) / z > 1, that is for z > 0.
Matrix4 perspective()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2};
}

TEST(AnchorBuilders, PointIsProjectedAndBehindTheCameraAppendsNothing)
{
    AnchorList list;
    AnchorItem& item = pushPointAnchor8(list, nullptr, nullptr, 7, 2, 4, 2, perspective(), 0x10000);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(item.kind, KindPoint);
    EXPECT_EQ(item.targetId, 7);
    EXPECT_EQ(item.flags, 0x18000u);
    EXPECT_FLOAT_EQ(item.points[0][0], 0.5f); // 2 / (2 + 2)
    EXPECT_FLOAT_EQ(item.points[0][1], 1.0f);

    AnchorItem& behind = pushPointAnchor6(list, nullptr, nullptr, 1, 0, 0, -1, perspective(), 0);
    behind.targetId = 99; // writes into the scratch record change no list
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.items[0].targetId, 7);
}

TEST(AnchorBuilders, OutlineIsCutAtTheNearSide)
{
    struct Case {
        std::array<float, 4> z;
        size_t vertices; // 0: nothing appended
    } cases[] = {
        {{1, 1, 1, 1}, 4},
        {{-1, 1, 1, 1}, 5},   // one corner behind
        {{-1, -1, 1, 1}, 4},  // two behind
        {{-1, -1, -1, 1}, 3}, // three behind
        {{-1, -1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        AnchorList list;
        const std::array<Vector4, 4> corners{{{-1, 1, c.z[0], 1}, {-1, -1, c.z[1], 1}, {1, -1, c.z[2], 1}, {1, 1, c.z[3], 1}}};
        pushPolygonAnchor(list, nullptr, nullptr, TargetPosition, corners, perspective(), 0);
        if (c.vertices == 0) {
            EXPECT_EQ(list.size(), 0u);
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << c.vertices;
        EXPECT_EQ(list.items[0].kind, KindPolygon);
        EXPECT_EQ(list.items[0].points.size(), c.vertices);
    }
}

TEST(AnchorBuilders, PathSplitsIntoRunsInFrontOfTheCamera)
{
    auto at = [](float z) { return transform(perspective(), 0, 0, z); };
    AnchorList list;
    pushPolylineAnchors(list, nullptr, {at(1), at(2), at(-1), at(1), at(2)}, nullptr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.items[0].kind, KindPolyline);
    EXPECT_EQ(list.items[0].points.size(), 2u);
    EXPECT_EQ(list.items[1].points.size(), 2u);

    list.clear();
    pushPolylineAnchors(list, nullptr, {at(1), at(-1), at(2)}, nullptr);
    EXPECT_EQ(list.size(), 0u); // runs of one point are dropped

    const float color[4] = {1, 0, 0, 1};
    pushPolylineAnchors(list, nullptr, {at(1), at(2)}, color);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.items[0].kind, KindColorPolyline);
    EXPECT_EQ(list.items[0].color[0], 1.0f);
}

} // namespace
