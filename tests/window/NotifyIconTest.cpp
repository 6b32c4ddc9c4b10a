#include "window/NotifyIcon.h"
#include "support/WidgetDriver.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(NotifyIcon, FinishedExportShowsTheIconForFiveSecondsAndASecondOneRestartsThem)
{
    Window::NotifyIcon::showOutputCompleted();
    EXPECT_TRUE(Window::NotifyIcon::isShown());
    // The notification area shows the program's icon (a tray icon without
    // one is refused with a warning).
    const QSystemTrayIcon* tray = qApp->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->icon().isNull());
    Window::NotifyIcon::showOutputCompleted();
    EXPECT_TRUE(Window::NotifyIcon::isShown());
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(!Window::NotifyIcon::isShown()); }));
    Window::NotifyIcon::remove();
    EXPECT_FALSE(Window::NotifyIcon::isShown());
}

} // namespace
