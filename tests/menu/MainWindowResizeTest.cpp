// The main window of the running editor shrunk to its least size and made
// 1280x720 again: every docked panel comes back to the place and size it
// had, with the log panel shown and without it.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <QApplication>
#include <QMainWindow>

#include <map>
#include <string>

namespace {

using namespace ::Test;

using Places = std::map<std::wstring, Window::Rect>;

// Resizes the main window as the desktop does and lets the layout run.
void resizeMain(int width, int height)
{
    EXPECT_TRUE(resizeMainWindow(width, height));
}

Places dockedPlaces()
{
    Places places;
    for (const Window::WindowClient* client : Window::WindowService::instance()->clients)
        if (!client->isHidden() && !client->isFloating())
            places[client->title] = client->clientRect;
    return places;
}

} // namespace

TEST(MainWindowResize, EveryPanelComesBackAfterTheLeastSize)
{
    runEditor([] {
        for (const bool log : {false, true}) {
            SCOPED_TRACE(log ? "log shown" : "log hidden");
            if (log)
                clickItem(Window::WindowMenuManager::TopIndex::Display, L"ログ表示");
            resizeMain(1280, 720);
            const Places before = dockedPlaces();
            ASSERT_GE(before.size(), 4u);
            resizeMain(1, 1);
            resizeMain(1280, 720);
            const Places after = dockedPlaces();
            ASSERT_EQ(after.size(), before.size());
            for (const auto& [title, rect] : before) {
                SCOPED_TRACE(QString::fromStdWString(title).toStdString());
                const Window::Rect& now = after.at(title);
                EXPECT_EQ(now.x, rect.x);
                EXPECT_EQ(now.y, rect.y);
                EXPECT_EQ(now.width, rect.width);
                EXPECT_EQ(now.height, rect.height);
            }
        }
    });
}
