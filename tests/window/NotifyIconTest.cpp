#include "window/NotifyIcon.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(NotifyIcon, FinishedExportShowsTheIconForFiveSecondsAndASecondOneRestartsThem)
{
    Window::NotifyIcon::showOutputCompleted();
    EXPECT_TRUE(Window::NotifyIcon::isShown());
    Window::NotifyIcon::showOutputCompleted();
    EXPECT_TRUE(Window::NotifyIcon::isShown());
    QTRY_VERIFY_WITH_TIMEOUT(!Window::NotifyIcon::isShown(), 8000);
    Window::NotifyIcon::remove();
    EXPECT_FALSE(Window::NotifyIcon::isShown());
}

} // namespace
