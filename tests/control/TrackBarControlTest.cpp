/*
 * Drives two horizontal gauges through real pointer and wheel events: a track bar that asks for
 * positions and a zoom gauge that picks zoom levels by cell. In both tests the callback records
 * the request and then writes it back into the control, playing the owner's part, so that later
 * events start from the new state. Geometry is checked before the events, since the expected
 * positions and levels are worked out from it.
 */
#include "window/ControlPanel.h"

#include "control/TrackBarControl.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

TEST(TrackBarControl, PressesAndKnobDragsRequestPositions)
{
    WindowSystem system(500, 300);
    ControlPanel panel(system, L"track");
    auto* bar = panel.add<Control::TrackBarControl>(10, 10, 400, 24);
    system.service().updateLayout();
    std::vector<int32_t> requests;
    bar->positionCallback = [&](Control::TrackBarControl* b, int32_t p, int32_t) {
        requests.push_back(p);
        b->position = p; // the owner follows the request
        b->procMove();
    };
    // A negative length puts the range below zero, from -50 to 0.
    bar->setLength(-50);
    EXPECT_EQ(bar->rangeMinimum, -50);
    EXPECT_EQ(bar->rangeMaximum, 0);
    bar->setLength(1000);
    bar->setFirstRange(100, 300);
    // The end of 5000 lies past the length and is cut to 1000.
    bar->setSecondRange(200, 5000);
    EXPECT_EQ(bar->secondEnd, 1000);
    // h = 24: margin 3, knob half width 3.6, usable width 393.
    EXPECT_EQ(bar->usableWidth, 393);

    QWidget* canvas = system.canvas();
    const int y = bar->controlRect.y + 12;
    // Turns a distance along the usable width into a canvas x; the cast cuts the half width of 3.6
    // to 3.
    const auto xOf = [&](int along) { return bar->controlRect.x + static_cast<int>(bar->knobHalfWidth) + along; };
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(xOf(196), y));
    ASSERT_FALSE(requests.empty());
    const int32_t pressedAt = requests.back();
    // 1000 * 196 / 393 is 498 in whole numbers. The 0.6 pixel cut off in xOf is worth about 1.5
    // positions, within the tolerance of 2.
    EXPECT_NEAR(pressedAt, 1000 * 196 / 393, 2);
    // The press goes on as a knob drag.
    QTest::mouseMove(canvas, QPoint(xOf(196) + 20, y));
    QTest::mouseMove(canvas, QPoint(xOf(196) + 40, y));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(xOf(196) + 40, y));
    // The drag counts from the pressed position: 40 pixels add 40000 / 393 = 101.
    EXPECT_EQ(requests.back(), pressedAt + 1000 * 40 / 393);
    bar->procPaint();
    ::Test::saveScreenshot(canvas->grab().toImage().copy(0, 0, 430, 44), "track-bar");
}

TEST(ZoomGaugeControl, PicksLevelsByPointerAndWheel)
{
    WindowSystem system(500, 300);
    ControlPanel panel(system, L"zoom");
    auto* gauge = panel.add<Control::ZoomGaugeControl>(10, 10, 260, 20);
    system.service().updateLayout();
    // 26 cells of 10 pixels fill the width of 260.
    EXPECT_EQ(gauge->cellCount, 26);
    EXPECT_EQ(gauge->cellWidth, 10);
    std::vector<int> zooms;
    gauge->zoomCallback = [&](Control::ZoomGaugeControl* g, const Edit::FrameZoom& z) {
        zooms.push_back(z.value);
        // Makes the reported zoom current, so the wheel turn after the click on level 21 reaches
        // level 22.
        g->setZoom(z.value);
    };
    // The pointer at the start of cell 0 is the second level; half-way
    // through a cell lies between two levels.
    EXPECT_EQ(gauge->zoomAt(0).value, Edit::FrameZoom::levels[1]);
    EXPECT_EQ(gauge->zoomAt(5).value, (Edit::FrameZoom::levels[1] + Edit::FrameZoom::levels[2]) / 2);
    // Pointers off either end are held at the first and last level.
    EXPECT_EQ(gauge->zoomAt(-100).value, Edit::FrameZoom::levels[0]);
    EXPECT_EQ(gauge->zoomAt(1000).value, Edit::FrameZoom::levels.back());

    QWidget* canvas = system.canvas();
    // Cell 20's left edge is level 21; the current level (19) says nothing.
    const QPoint cell20(gauge->controlRect.x + 20 * 10, gauge->controlRect.y + 10);
    // 20 pixels to the left is cell 18, whose left edge is level 19.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, cell20 - QPoint(20, 0));
    EXPECT_TRUE(zooms.empty());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, cell20);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms.back(), Edit::FrameZoom::levels[21]);
    ::Test::turnWheel(canvas, cell20, 120);
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_EQ(zooms.back(), Edit::FrameZoom::levels[22]);
    // At the last level a wheel notch up keeps the zoom and says nothing.
    gauge->setZoom(Edit::FrameZoom::maximum);
    // Counted after setZoom, so only the wheel turn can change the number.
    const size_t calls = zooms.size();
    ::Test::turnWheel(canvas, cell20 + QPoint(1, 0), 120);
    EXPECT_EQ(zooms.size(), calls);
    gauge->setZoom(Edit::FrameZoom::levels[12]);
    EXPECT_EQ(gauge->litCellCount(), 12);
    gauge->procPaint();
    ::Test::saveScreenshot(canvas->grab().toImage().copy(0, 0, 290, 40), "zoom-gauge");
}

} // namespace
