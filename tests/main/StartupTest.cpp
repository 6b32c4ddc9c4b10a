#include "edit/ApplicationState.h"
#include "main/Application.h"
#include "system/FileName.h"
#include "window/WindowCanvas.h"
#include "window/WindowFooter.h"
#include "window/WindowService.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

int windowsSeen = 0;
QRect placementSeen;
std::wstring statusSeen = L"unset";
bool footerAndAreas = false;

// Runs when the application object exists: once the loop runs, look at the
// main window and close it, as a user closing the editor would.
void closeMainWindowSoon()
{
    QTimer::singleShot(0, qApp, [] {
        Window::WindowService* service = Window::WindowService::instance();
        if (service) {
            placementSeen = QRect(service->mainFrame()->pos(), service->mainFrame()->size());
            statusSeen = service->footer().statusText();
            footerAndAreas = service->menuBar() != nullptr && service->mainWidth > 0 && service->mainHeight > 0 &&
                             service->mainWindow->height() > 0;
            service->mainFrame()->move(70, 60);
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                ++windowsSeen;
                w->close();
            }
        }
    });
}

} // namespace

TEST(Startup, OpensMainWindowAtTheSavedPlacementAndClosesCleanly)
{
    const std::filesystem::path data = System::FileName::makeExpandedPath(L"%AppData%");
    std::filesystem::create_directories(data);
    ::Test::writeFile(data / "plomer2.ini", "[Window]\r\nx=50\r\ny=40\r\nw=900\r\nh=650\r\nzoom=0\r\n");

    qAddPreRoutine(closeMainWindowSoon);
    char name[] = "plomer2";
    char* argv[] = {name, nullptr};
    int argc = 1;
    EXPECT_EQ(Main::run(argc, argv), 0);
    EXPECT_EQ(windowsSeen, 1);
    EXPECT_EQ(placementSeen, QRect(50, 40, 900, 650));
    // Start-up has finished: "Initializing..." is gone again.
    EXPECT_EQ(statusSeen, L"");
    EXPECT_TRUE(footerAndAreas);
    EXPECT_FALSE(Edit::applicationFlags().crash);
    // The placement at exit is kept for the next start.
    const std::string saved = ::Test::readFile(data / "plomer2.ini");
    EXPECT_NE(saved.find("x=70"), std::string::npos) << saved;
    EXPECT_NE(saved.find("y=60"), std::string::npos) << saved;
}
