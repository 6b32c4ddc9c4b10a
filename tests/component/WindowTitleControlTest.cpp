/*
 * Checks how a title bar places its buttons, hides its panel and, on a floating panel, tells a
 * drag from a click. The first two tests send their events to the system's canvas. The last needs
 * a window of its own, so a fixture saves floating settings before it builds the panel, and the
 * events go to that window. The layout has to be updated before the mouse events, because their
 * points come from visibleRect.
 */
#include "window/ControlPanel.h"

#include "component/WindowTitleControl.h"
#include "support/Screenshots.h"
#include "system/GlobalSetting.h"
#include "window/WindowFloating.h"

#include <QTest>

#include <memory>
#include <string>
#include <utility>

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
    // Three buttons of 24 make a row of 72, which starts at right - 72, and the third slot begins
    // 48 into it. The button itself is 20 wide, 4 less than its slot.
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

// A panel that opens in a floating window of its own (as saved from an
// earlier run) with a title bar across its top.
struct FloatingTitle {
    explicit FloatingTitle(WindowSystem& system)
    {
        // The panel built below finds its saved state under this section name, so the WindowSystem
        // has to exist before the name is formed, and the values have to be written before the
        // ControlPanel is made.
        const std::string section = "Test.Controls." + std::to_string(WindowSystem::sections);
        auto& file = System::GlobalSetting::get();
        const std::pair<const char*, const char*> saved[] = {
            {"floating", "1"}, {"x", "120"}, {"y", "90"}, {"w", "400"}, {"h", "200"}};
        for (const auto& [key, value] : saved)
            file.getOrCreateValue(section, key).text = value;
        panel = std::make_unique<ControlPanel>(system, L"色設定");
        bar = panel->add<Component::WindowTitleControl>(titleHeight, std::wstring(L"色設定"), nullptr);
        // The callback holds this, so the object must stay where it was built. The unique_ptr
        // member rules out copying, and the declared destructor means there is no implicit move.
        bar->pressCallback = [this](Component::WindowTitleControl*) { ++presses; };
        system.service().updateLayout();
    }
    // The body runs before the members are destroyed, so panel and its sectionName can still be
    // used here.
    ~FloatingTitle()
    {
        // The next panel of this section opens docked again.
        System::GlobalSetting::get().getOrCreateValue(panel->sectionName, "floating").text = "0";
    }
    // Needs a floating panel: floating is dereferenced without a check, so the test asserts it
    // first.
    QWidget* window() const { return panel->floating->window; }

    std::unique_ptr<ControlPanel> panel;
    Component::WindowTitleControl* bar = nullptr;
    int presses = 0;
};

TEST(WindowTitleControl, DraggingAFloatingPanelsTitleMovesTheWindowAndOnlyAClickCallsThePress)
{
    WindowSystem system(600, 300);
    FloatingTitle title(system);
    ASSERT_NE(title.panel->floating, nullptr);
    QWidget* window = title.window();
    ASSERT_TRUE(window->isVisible());
    const QPoint grip(title.bar->visibleRect.x + 150, title.bar->visibleRect.y + titleHeight / 2);
    struct Case {
        QPoint offset; // how far the pointer goes while the button is held
        int presses;   // press callbacks called by the end of the release
    };
    // The drag by (40, 25) moves the window by just that much and leaves the count at 0; the press
    // and release on one spot leave the window in place and count 1. The position is read anew in
    // each round because the first one leaves the window moved.
    for (const Case c : {Case{QPoint(40, 25), 0}, Case{QPoint(0, 0), 1}}) {
        title.presses = 0;
        const QPoint before = window->pos();
        // Apart from the earlier press, so that this one is no double click.
        const QPoint at = grip + QPoint(c.presses * 20, 0);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(title.presses, 0) << "the press alone calls nothing";
        if (c.offset != QPoint())
            QTest::mouseMove(window, at + c.offset);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at + c.offset);
        EXPECT_EQ(title.presses, c.presses) << c.offset.x();
        EXPECT_EQ(window->pos(), before + c.offset);
    }
}

} // namespace
