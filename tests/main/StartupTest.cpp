#include "edit/ApplicationState.h"
#include "main/Application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

int windowsSeen = 0;

// Runs when the application object exists: close the main window once the
// loop runs, as a user closing the editor would.
void closeMainWindowSoon()
{
    QTimer::singleShot(50, qApp, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                ++windowsSeen;
                w->close();
            }
        }
    });
}

} // namespace

TEST(Startup, OpensMainWindowAndClosesCleanly)
{
    qAddPreRoutine(closeMainWindowSoon);
    char name[] = "plomer2";
    char* argv[] = {name, nullptr};
    int argc = 1;
    EXPECT_EQ(Main::run(argc, argv), 0);
    EXPECT_EQ(windowsSeen, 1);
    EXPECT_FALSE(Edit::applicationFlags().crash);
}
