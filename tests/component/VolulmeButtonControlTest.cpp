/*
 * Presses a volume button, drags the held pointer up and down and checks the steps passed to
 * setValue. A readout tip beside the button shows the value from the press on and follows the
 * drag. The release takes it away.
 */
#include "window/ControlPanel.h"

#include "component/VolulmeButtonControl.h"
#include "window/ToolTips.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

// A volume of 0..100 as a panel keeps it.
class VolumeButton : public Component::VolulmeButtonControl {
public:
    using VolulmeButtonControl::VolulmeButtonControl;
    int32_t getValue() override { return volume; }
    std::wstring getValueText() override { return std::to_wstring(volume); }
    void setValue(int32_t start, int32_t delta) override
    {
        deltas.push_back(delta);
        volume = std::clamp(start + delta, 0, 100);
    }
    int32_t volume = 50;
    std::vector<int32_t> deltas;
};

TEST(VolulmeButtonControl, DraggingUpRaisesByOneStepPerTwoPixels)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"volume");
    auto* button = panel.add<VolumeButton>(20, 100, 24, 24);
    system.service().updateLayout();
    QWidget* canvas = system.canvas();
    const QPoint at(button->visibleRect.x + 12, button->visibleRect.y + 12);
    struct Step {
        int dy;
        int32_t delta;
    };
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    EXPECT_EQ(Window::ToolTips::text(), L"50");
    // The readout stands 2 pixels right of the button, level with its top.
    EXPECT_EQ(Window::ToolTips::window()->pos(),
              canvas->mapToGlobal(QPoint(button->controlRect.x + button->controlRect.width + 2, button->controlRect.y)));
    // Offsets count from the press point, two pixels to a step with the remainder dropped: 3
    // pixels down give -1, 3 up give 1. The start value stays the 50 of the press, so the last
    // move ends at 50 + 20 = 70; adding to the running value would give 65.
    for (const Step s : {Step{10, -5}, Step{3, -1}, Step{-3, 1}, Step{-40, 20}}) {
        QTest::mouseMove(canvas, at + QPoint(0, s.dy));
        ASSERT_FALSE(button->deltas.empty()) << s.dy;
        EXPECT_EQ(button->deltas.back(), s.delta) << s.dy;
    }
    EXPECT_EQ(button->volume, 70);
    EXPECT_EQ(Window::ToolTips::text(), L"70");
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(0, -40));
    EXPECT_FALSE(Window::ToolTips::isShown());
}

} // namespace
