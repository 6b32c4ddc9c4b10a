#include "window/WindowTestServices.h"

#include "dialog/OutputWindowDialogs.h"
#include "support/WidgetDriver.h"
#include "window/WindowFooter.h"
#include "window/WindowProc.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(OutputWindowDialogs, ProgressLockedInputAndTheExportSettings)
{
    ::Test::WindowSystem system(600, 400);
    Dialog::OutputWindowDialogs link;

    link.setStatus(L"ファイル出力中", L"10/100", 0.1f);
    EXPECT_EQ(system.service().footer().statusText(), L"ファイル出力中 10/100");
    EXPECT_FLOAT_EQ(system.service().footer().progress(), 0.1f);
    ::Test::saveScreenshot(system.canvas(), "output-progress");

    // Locked: the menus of the bar are greyed and keys are kept from the panels.
    link.setInputEnabled(false);
    EXPECT_FALSE(Window::inputLock().enabled);
    for (QAction* top : system.service().menuBar()->actions())
        EXPECT_FALSE(top->isEnabled());
    link.setInputEnabled(true);
    EXPECT_TRUE(Window::inputLock().enabled);
    for (QAction* top : system.service().menuBar()->actions())
        EXPECT_TRUE(top->isEnabled());

    // The radio list of a writer's setting: the second item by keyboard.
    ::Test::whenPopupOpens([](QWidget* popup) {
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    EXPECT_EQ(link.choosePopupItem({L"αあり", L"αなし"}, 0), 1);

    // The one-number dialog: a typed quality is taken on Enter.
    ::Test::whenModalOpens([](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, "75");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    int quality = 90;
    EXPECT_TRUE(link.inputInteger(L"JPEG", L"品質", quality, 1, 100));
    EXPECT_EQ(quality, 75);
}

} // namespace
