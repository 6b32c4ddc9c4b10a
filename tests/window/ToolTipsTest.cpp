/*
 * Drives the tool tip through its static functions: a test shows a text at a point with a
 * time-out, then reads back the state, the text, the label and the count of text updates. The sign
 * of the time-out decides how the tip ends: positive hides it after that time, negative at the
 * next button press, zero leaves it up. All tests share this one tip, so the fixture hides it
 * after each of them.
 */
#include "support/WidgetDriver.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ToolTipsTest : public ::testing::Test {
protected:
    void TearDown() override { Window::ToolTips::hide(); }
};

TEST_F(ToolTipsTest, SameTextIsNotSentAgainAndLongTextIsCut)
{
    QPoint point(20, 20);
    Window::ToolTips::show(point, L"first", 0);
    // Compared with a later reading rather than a fixed number, because the count belongs to the
    // whole process.
    const int updates = Window::ToolTips::textUpdateCount();
    Window::ToolTips::show(point, L"first", 0);
    EXPECT_EQ(Window::ToolTips::textUpdateCount(), updates);
    EXPECT_TRUE(Window::ToolTips::isShown());
    EXPECT_TRUE(Window::ToolTips::window()->isVisible());

    QPoint far(30, 30);
    Window::ToolTips::show(far, std::wstring(1500, L'x'), 0);
    EXPECT_EQ(Window::ToolTips::text().size(), 1023u);
    EXPECT_EQ(Window::ToolTips::window()->pos(), far);
}

TEST_F(ToolTipsTest, TipPastTheRightEdgeMovesLeftAndTellsTheCaller)
{
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    QPoint point(screen.right() - 5, 40);
    Window::ToolTips::show(point, L"a tip wider than five pixels", 0);
    QLabel* tip = Window::ToolTips::window();
    // show() has changed the caller's point. It began 6 pixels short of the screen's end, since
    // QRect::right() is x + width - 1, and now the tip ends exactly there.
    EXPECT_EQ(point.x() + tip->width(), screen.x() + screen.width());
    EXPECT_EQ(tip->pos(), point);
    ::Test::saveScreenshot(tip, "tooltip");
}

TEST_F(ToolTipsTest, ZeroTimeOutCancelsAPendingHide)
{
    QPoint point(10, 10);
    Window::ToolTips::show(point, L"note", 50);
    Window::ToolTips::show(point, L"note", 0);
    // A timer longer than the cancelled hide; the tip is still up after it.
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(200);
    ASSERT_TRUE(fired.wait(::Test::hungWaitMilliseconds));
    EXPECT_TRUE(Window::ToolTips::isShown());
}

TEST_F(ToolTipsTest, PositiveTimeOutHidesAfterItsTime)
{
    QPoint point(10, 10);
    Window::ToolTips::show(point, L"bad value", 100);
    EXPECT_TRUE(Window::ToolTips::isShown());
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(!Window::ToolTips::isShown()); }));
    EXPECT_FALSE(Window::ToolTips::window()->isVisible());
}

TEST_F(ToolTipsTest, NegativeTimeOutHidesAtTheNextButtonPress)
{
    QWidget target;
    target.resize(100, 100);
    target.show();
    QPoint point(10, 10);
    Window::ToolTips::show(point, L"hover", -1);
    EXPECT_TRUE(Window::ToolTips::isShown());
    QTest::mouseClick(&target, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(Window::ToolTips::isShown());
}

TEST_F(ToolTipsTest, TipUnderAWidgetShowsTheMessageAndDetail)
{
    QWidget target;
    target.setGeometry(100, 100, 120, 24);
    target.show();
    Window::ToolTips::showUnder(&target, L"値が不正です", L"(1 - 3)");
    EXPECT_EQ(Window::ToolTips::text(), L"値が不正です (1 - 3)");
    // The 25 is the target's height of 24 plus one pixel.
    EXPECT_EQ(Window::ToolTips::window()->pos(), target.mapToGlobal(QPoint(0, 25)));
}

} // namespace
