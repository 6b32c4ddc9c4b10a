#include "window/ControlPanel.h"

#include "control/EditControl.h"
#include "control/ScrollBarControl.h"
#include "control/TextControl.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// A vertical bar of 20 x 200 showing start..end of 0..99, recording requests.
struct BarFixture {
    BarFixture(int start, int end, int height = 200) : system(400, 400), panel(system, L"bar")
    {
        bar = panel.add<Control::ScrollBarControl>(10, 10, 20, height);
        system.service().updateLayout();
        bar->setRange(0, 99);
        bar->setPosition(start, end);
        bar->positionCallback = [this](Control::ScrollBarControl*, int32_t p) { requests.push_back(p); };
    }
    WindowSystem system;
    ControlPanel panel;
    Control::ScrollBarControl* bar;
    std::vector<int32_t> requests;
};

TEST(ScrollBarControl, ArrowsTrackWheelAndThumbRequestPositions)
{
    BarFixture f(0, 10);
    Control::ScrollBarControl& bar = *f.bar;
    EXPECT_TRUE(bar.vertical);
    EXPECT_EQ(bar.arrowSize, 20);
    EXPECT_EQ(bar.trackLength, 160);
    QWidget* canvas = f.system.canvas();
    // Below the thumb: one page forward; the forward arrow: one step.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(20, bar.controlRect.y + 150));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(bar.forwardButton.visibleRect));
    ::Test::turnWheel(canvas, QPoint(20, bar.controlRect.y + 100), -120);
    // Already at the start: backward requests are clamped away.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(bar.backwardButton.visibleRect));
    ::Test::turnWheel(canvas, QPoint(20, bar.controlRect.y + 100), 120);
    EXPECT_EQ(f.requests, (std::vector<int32_t>{10, 1, 1}));

    // Dragging the thumb by a quarter of the track asks for a quarter of the range.
    f.requests.clear();
    const QPoint thumb = centreOf(bar.thumb.rect);
    QTest::mousePress(canvas, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(canvas, thumb + QPoint(0, 20));
    QTest::mouseMove(canvas, thumb + QPoint(0, 40));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, thumb + QPoint(0, 40));
    ASSERT_FALSE(f.requests.empty());
    EXPECT_EQ(f.requests.back(), 99 * 40 / 160);
    bar.procPaint();
    ::Test::saveScreenshot(canvas->grab().toImage().copy(0, 0, 60, 240), "scroll-bar");
}

TEST(ScrollBarControl, GeometryEdgeCases)
{
    {
        // A page over the whole range: the thumb fills the track plus 3 at each end.
        BarFixture f(0, 99);
        EXPECT_FLOAT_EQ(f.bar->thumbStart, -3.0f);
        EXPECT_FLOAT_EQ(f.bar->thumbEnd, 163.0f);
        f.bar->requestPosition(50);
        EXPECT_TRUE(f.requests.empty());
    }
    {
        // Shorter than twice its width plus 6: arrows of L / 2 - 3.
        BarFixture f(0, 9, 40);
        EXPECT_EQ(f.bar->arrowSize, 17);
        EXPECT_EQ(f.bar->trackLength, 6);
    }
    {
        // Centring a page on a fraction moves it without asking the owner.
        BarFixture f(0, 9);
        f.bar->scrollToRatio(0.5f);
        // 0 + round(100 * 0.5 - 9 * 0.5)
        EXPECT_EQ(f.bar->visibleStart, 46);
        EXPECT_EQ(f.bar->visibleEnd, 55);
        f.bar->scrollToRatio(1.0f);
        EXPECT_EQ(f.bar->visibleEnd, 99);
        EXPECT_TRUE(f.requests.empty());
    }
}

TEST(ScrollBarControl, EditorScrollBarFollowsAndScrollsItsEditor)
{
    WindowSystem system(500, 400);
    ControlPanel panel(system, L"scrolled");
    auto* frame = panel.add<Control::LayoutControl>(10, 10, 300, 100);
    auto editorOwner = std::make_unique<Control::EditControl>(frame, 0, -20);
    Control::EditControl* editor = editorOwner.get();
    auto barOwner = std::make_unique<Control::EditScrollBarControl>(frame, editor, -20, 20);
    Control::EditScrollBarControl* bar = barOwner.get();
    panel.controls.push_back(std::move(editorOwner));
    panel.controls.push_back(std::move(barOwner));
    system.service().updateLayout();

    std::wstring text;
    for (int i = 0; i < 40; ++i)
        text += L"line " + std::to_wstring(i) + L"\n";
    editor->setText(text); // the caret at the end scrolls to the bottom
    EXPECT_GT(editor->scrollY, 0);
    EXPECT_EQ(bar->visibleStart, editor->scrollY);
    EXPECT_EQ(bar->visibleEnd, editor->scrollY + editor->visibleRect.height - 8);

    // The wheel over the focused editor goes to the bar, which scrolls it up.
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(editor->visibleRect));
    const int32_t before = editor->scrollY;
    ::Test::turnWheel(system.canvas(), centreOf(editor->visibleRect), 120);
    EXPECT_EQ(editor->scrollY, before - bar->step);
    EXPECT_EQ(bar->visibleStart, editor->scrollY);
    panel.procPaint();
    ::Test::saveScreenshot(system.canvas()->grab().toImage().copy(0, 0, 340, 140), "edit-scroll-bar");
}

TEST(ScrollBarControl, AnEditorScrollBarOutlivesItsEditorWithoutTouchingIt)
{
    WindowSystem system(500, 400);
    ControlPanel panel(system, L"scrolled");
    auto* frame = panel.add<Control::LayoutControl>(10, 10, 300, 100);
    auto editor = std::make_unique<Control::EditControl>(frame, 0, -20);
    auto bar = std::make_unique<Control::EditScrollBarControl>(frame, editor.get(), -20, 20);
    editor.reset();
    EXPECT_EQ(bar->editor, nullptr);
    bar->synchronize();
    bar->positionCallback(bar.get(), 10);
}

} // namespace
