#include "window/ControlPanel.h"

#include "component/WindowTitleControl.h"
#include "support/Screenshots.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

constexpr int titleHeight = 24;

TEST(WindowTitleControl, AddedButtonsGrowTheRowLeftwardsByOneHeightEach)
{
    WindowSystem system(600, 300);
    ControlPanel panel(system, L"色設定");
    auto* bar = panel.add<Component::WindowTitleControl>(titleHeight, std::wstring(L"色設定"), nullptr);
    bar->addIconButton(Control::crossIcon());
    bar->addIconButton(Control::crossIcon());
    auto* third = bar->addIconButton(Control::crossIcon());
    const int right = bar->controlRect.x + bar->controlRect.width;
    EXPECT_EQ(bar->buttonRow->controlRect.x, right - 3 * titleHeight);
    EXPECT_EQ(third->controlRect.x, bar->buttonRow->controlRect.x + 2 * titleHeight);
    EXPECT_EQ(third->controlRect.width, titleHeight - 4);
    EXPECT_EQ(bar->label->text, L"色設定");
    system.service().updateLayout();
    bar->procPaint();
    ::Test::saveScreenshot(system.canvas()->grab().toImage().copy(0, 0, 600, titleHeight + 4), "window-title");
    // Without a press callback the bar keeps its colour under the pointer.
    QTest::mouseMove(system.canvas(), QPoint(bar->visibleRect.x + 200, bar->visibleRect.y + 5));
    const QImage picture = system.canvas()->grab().toImage();
    EXPECT_EQ(picture.pixel(bar->visibleRect.x + 200, bar->visibleRect.y + 5), ::Test::styleColor("2a2c30"));
}

TEST(WindowTitleControl, TheCloseButtonHidesItsPanelOnce)
{
    WindowSystem system(600, 300);
    ControlPanel panel(system, L"テキスト編集");
    auto* bar = panel.add<Component::WindowTitleControl>(titleHeight, std::wstring(L"テキスト編集"), nullptr);
    auto* close = bar->addCloseButton(&panel);
    system.service().updateLayout();
    int presses = 0;
    bar->pressCallback = [&](Component::WindowTitleControl*) { ++presses; };
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, QPoint(bar->visibleRect.x + 200, bar->visibleRect.y + 5));
    EXPECT_EQ(presses, 1);
    const Window::Rect r = close->visibleRect;
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, QPoint(r.x + r.width / 2, r.y + r.height / 2));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.clientRect, Window::WindowClient::hiddenRect);
    // Hidden already: nothing happens.
    close->clickCallback(close);
    EXPECT_TRUE(panel.isHidden());
}

} // namespace
