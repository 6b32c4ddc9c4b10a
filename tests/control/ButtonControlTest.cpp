#include "window/ControlPanel.h"

#include "control/ButtonControl.h"
#include "control/TextControl.h"
#include "support/Screenshots.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

QPoint centreOf(const Window::WindowControl& control)
{
    const Window::Rect& r = control.visibleRect;
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

QRgb pixelIn(WindowSystem& system, const Window::WindowControl& control, int dx, int dy)
{
    const QImage picture = system.canvas()->grab().toImage();
    return picture.pixel(control.visibleRect.x + dx, control.visibleRect.y + dy);
}

TEST(ButtonControl, AClickRunsOnThePressAndTheLookFollowsTheMouse)
{
    WindowSystem system(500, 300);
    ControlPanel panel(system, L"buttons");
    auto* button = panel.add<Control::TextButtonControl>(20, 20, 120, 30);
    button->text = L"実行";
    system.service().updateLayout();
    int clicks = 0;
    bool pressedDuringClick = false;
    button->setClickCallback([&](Control::ButtonControl* b) {
        ++clicks;
        pressedDuringClick = b->pressed;
    });

    QTest::mousePress(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(pressedDuringClick);
    // Pressed look ("ButtonBodyPress") until the release; the frame is 2 px.
    EXPECT_EQ(pixelIn(system, *button, 4, 4), ::Test::styleColor("2a5d9f"));
    QTest::mouseRelease(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(pixelIn(system, *button, 4, 4), ::Test::styleColor("3d4147")); // hovered

    // Text is drawn: light pixels in the middle of the button.
    const QImage picture = system.canvas()->grab().toImage();
    ::Test::saveScreenshot(picture.copy(button->visibleRect.x, button->visibleRect.y, 120, 30), "text-button-hover");
    int light = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            light += qGray(picture.pixel(button->visibleRect.x + x, button->visibleRect.y + y)) > 170;
    EXPECT_GT(light, 10);

    button->enabled = false;
    button->procPaint();
    EXPECT_EQ(pixelIn(system, *button, 4, 4), ::Test::styleColor("292b2f"));
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonControl, CheckButtonInvertsBeforeItsCallback)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"checks");
    auto* check = panel.add<Control::CheckButtonControl>(10, 10, 24, 24);
    system.service().updateLayout();
    std::vector<bool> seen;
    check->setCheckCallback([&](Control::CheckButtonControl* c) { seen.push_back(c->checked); });
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*check));
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*check) + QPoint(1, 0));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Setting the state from the owner does not call back.
    check->checked = true;
    EXPECT_EQ(seen.size(), 2u);
    ::Test::saveScreenshot(system.canvas()->grab().toImage().copy(0, 0, 60, 60), "check-button");
}

TEST(TextControl, LabelsTakeNoPointerInputAndCutLongTextInEllipsisMode)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"labels");
    auto* under = panel.add<Control::TextButtonControl>(0, 0, 200, 40);
    auto* label = panel.add<Control::TextControl>(0, 0, 200, 40, std::wstring(L"ラベル"), Control::TextControl::Centered);
    auto* cut = panel.add<Control::TextControl>(0, 50, 40, 24,
                                                 std::wstring(L"とても長いラベルの文字列"), Control::TextControl::Ellipsis);
    system.service().updateLayout();
    int clicks = 0;
    under->setClickCallback([&](Control::ButtonControl*) { ++clicks; });
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*label));
    EXPECT_EQ(clicks, 1);
    label->procPaint();
    cut->procPaint();
    const QImage picture = system.canvas()->grab().toImage();
    ::Test::saveScreenshot(picture.copy(0, 0, 220, 80), "text-controls");
    // Nothing of the cut text reaches the last 4 pixels of its control.
    const Window::Rect& r = cut->visibleRect;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x + r.width - 3; x < r.x + r.width; ++x)
            EXPECT_LT(qGray(picture.pixel(x, y)), 150) << x << "," << y;
}

TEST(LayoutControl, PlacesItsChildrenInAFractionOfItsRectangle)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"layout");
    auto* node = panel.add<Control::LayoutControl>(-100, 0, 80, 40, 0.5f, 0.0f, 1.0f, 0.5f);
    const Window::Rect& c = panel.clientRect;
    // x = -100, w = 80 spans 100..20 from the right edge; the right half of it.
    EXPECT_EQ(node->controlRect.x, c.x + c.width - 100 + 40);
    EXPECT_EQ(node->controlRect.width, 40);
    EXPECT_EQ(node->controlRect.height, 20);
}

} // namespace
