/*
 * Checks the tables of line segments that make up the icons: no table is empty, end points lie in
 * the unit box, and dots are segments without length.
 */
#include "media/IconLines.h"

#include <gtest/gtest.h>

namespace {

TEST(IconLines, SegmentsStayInTheIconBoxAndDotsHaveNoLength)
{
    const Media::IconLines& icons = Media::iconLines();
    const std::vector<Media::IconSegment>* all[] = {
        &icons.dot,     &icons.doubleChevronLeft, &icons.doubleChevronRight, &icons.barLineRight, &icons.lineLeftBar,
        &icons.twoBars, &icons.plus,              &icons.arrowLeft,          &icons.arrowRight,   &icons.arrowUp,
        &icons.folder,  &icons.list,              &icons.plusShifted,        &icons.minusShifted, &icons.cross,
        &icons.chevronDown, &icons.chevronRight};
    for (const auto* segments : all) {
        ASSERT_FALSE(segments->empty());
        for (const Media::IconSegment& s : *segments) {
            // The end points are held to the range 0 to 1, both ends included; the stroke's width
            // around them is not considered.
            for (float v : {s.x0, s.y0, s.x1, s.y1})
                EXPECT_TRUE(v >= 0 && v <= 1);
            EXPECT_GT(s.width, 0);
        }
    }
    ASSERT_EQ(icons.list.size(), 6u);
    // The last three segments of the list icon start and end at one point, so their width alone
    // gives them a size.
    for (size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(icons.list[i].x0, icons.list[i].x1);
        EXPECT_EQ(icons.list[i].y0, icons.list[i].y1);
        EXPECT_EQ(icons.list[i].width, 0.175f);
    }
    EXPECT_EQ(icons.folder.size(), 6u);
    EXPECT_EQ(icons.dot[0].width, 0.55f);
}

} // namespace
