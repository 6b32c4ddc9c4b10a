/*
 * Checks how a control turns its layout numbers into rectangles: controlRect is where it is
 * placed, visibleRect the part left after clipping by the container or the parent control. The
 * container needs its clip and source rectangles and an updateLayout() before controls are built
 * on it, and another updateLayout() after a scroll or layout value changes. Clicks sent to the
 * canvas show which coordinates reach a control.
 */
#include "InputRecorder.h"

#include "window/WindowControl.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A control that records what reaches it.
class ProbeControl : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
    void procLButtonDown(int32_t x, int32_t y) override { presses.emplace_back(x, y); }
    std::vector<std::pair<int, int>> presses;
};

struct LayoutCase {
    int32_t x, y, w, h;
    Window::Rect expected;
};

TEST(WindowControl, AnchoredValuesPlaceTheControlInItsBounds)
{
    ::Test::InputWindow window;
    const Window::Rect bounds{0, 0, 500, 40};
    Window::WindowControlContainer container;
    container.clip = &bounds;
    container.source = &bounds;
    container.updateLayout();
    // Negative positions count from the far edge, and sizes of zero or less give the distance kept
    // from it: -100 in a width of 500 becomes 400, and a width of -8 from x 10 becomes 500 - 8 -
    // 10 = 482.
    const LayoutCase cases[] = {
        {-100, 0, 80, 0, {400, 0, 80, 40}},  // from the right edge
        {10, 5, 0, -5, {10, 5, 490, 30}},    // stretched to the far edges
        {10, 0, -8, 20, {10, 0, 482, 20}},   // 8 pixels short of the right edge
        {495, 0, -8, 20, {495, 0, 0, 20}},   // already past that point: width 0
        {-20, -10, 15, 5, {480, 30, 15, 5}}, // both from the far edges
    };
    for (const LayoutCase& c : cases) {
        ProbeControl control(&container, c.x, c.y, c.w, c.h);
        EXPECT_EQ(control.controlRect, c.expected) << c.x << " " << c.y << " " << c.w << " " << c.h;
    }
    // Each control lived for one pass of the loop and has taken itself off the container's list.
    EXPECT_TRUE(container.children.empty());
}

TEST(WindowControl, AScrolledControlIsClippedAndClicksAreRelativeToWhatShows)
{
    ::Test::InputWindow window;
    const Window::Rect area{0, 100, 300, 150};
    Window::WindowControlContainer container;
    container.clip = &area;
    container.source = &area;
    container.depth = 100;
    container.scrollY = 30;
    container.updateLayout();
    ProbeControl control(&container, 10, 10, 100, 50);
    control.hostWindow = window.canvas.get();
    // Laid out at 110 - 30 = 80: its top 20 pixels lie above the clip.
    EXPECT_EQ(control.controlRect.y, 80);
    EXPECT_EQ(control.visibleRect, (Window::Rect{10, 100, 100, 30}));
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, QPoint(20, 105));
    ASSERT_EQ(control.presses.size(), 1u);
    // Measured from visibleRect: 105 - 100 = 5. From controlRect, which starts at 80, it would be
    // 25.
    EXPECT_EQ(control.presses[0], std::make_pair(10, 5));

    // Scrolled out of sight: nothing left to hit.
    container.scrollY = 200;
    container.updateLayout();
    EXPECT_EQ(control.visibleRect.height, 0);
}

TEST(WindowControl, AControlInsideAnotherIsClippedToItsParent)
{
    ::Test::InputWindow window;
    const Window::Rect area{0, 0, 400, 300};
    Window::WindowControlContainer container;
    container.clip = &area;
    container.source = &area;
    container.updateLayout();
    ProbeControl parent(&container, 50, 50, 100, 100);
    ProbeControl child(&parent, 80, 80, 60, 60);
    EXPECT_EQ(child.depth, parent.depth + 1);
    EXPECT_EQ(child.controlRect, (Window::Rect{130, 130, 60, 60}));
    // The parent ends at 150 both ways, so 150 - 130 = 20 pixels remain.
    EXPECT_EQ(child.visibleRect, (Window::Rect{130, 130, 20, 20}));
    // Relayout runs parents first.
    parent.layoutX = 0;
    container.updateLayout();
    EXPECT_EQ(child.controlRect.x, 80);
}

} // namespace
