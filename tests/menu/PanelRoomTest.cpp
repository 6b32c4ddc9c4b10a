// A panel opening an empty docking area of the running editor takes its
// room from the neighbouring area only: the side columns keep their widths
// and the timeline its height wherever the panel does not go, and hiding
// it gives back exactly what it took, through the Display menu, through
// the panel's own placement menu, and after a restart.
#include "EditorFixture.h"
#include "PanelRegistry.h"

#include "component/EditComponent.h"
#include "system/FileName.h"
#include "window/DockLayoutMemory.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ::Test;
using Top = Window::WindowMenuManager::TopIndex;

constexpr wchar_t placementMenu[] = L"ウィンドウ配置";
constexpr wchar_t closeItem[] = L"ウィンドウを閉じる";
constexpr std::array<const wchar_t*, 5> areaItems{L"左側エリア", L"右側エリア", L"上側エリア", L"下側エリア",
                                                  L"中央エリア"};
// Fractions stored as floats come back through a layout within a pixel.
constexpr int roundingSlack = 1;
// The least extent of a panel a user can see, in pixels.
constexpr int visibleExtent = 8;

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// What the user sees of the layout: the widths of the side columns and the
// timeline's height, in pixels; -1 where there is none.
struct Room {
    int left = -1;
    int right = -1;
    int timeline = -1;
};

int columnWidth(int32_t area)
{
    int x0 = 1 << 30, x1 = -1;
    for (const Window::WindowClient* c : Window::WindowService::instance()->clients) {
        if (c->isHidden() || c->isFloating() || c->area != area)
            continue;
        x0 = std::min(x0, c->clientRect.x);
        x1 = std::max(x1, c->clientRect.x + c->clientRect.width);
    }
    return x1 < 0 ? -1 : x1 - x0;
}

Room measure()
{
    settle();
    Room room;
    room.left = columnWidth(Window::AreaLeft);
    room.right = columnWidth(Window::AreaRight);
    const Window::WindowClient* timeline = Component::EditComponent::instance();
    if (timeline && !timeline->isHidden() && !timeline->isFloating())
        room.timeline = timeline->clientRect.height;
    return room;
}

bool near(int a, int b)
{
    return std::abs(a - b) <= roundingSlack;
}

// What is on screen besides the panel entering: whether the middle column
// (top, bottom, centre) holds a panel, and whether the top area does.
struct Around {
    bool middle = false;
    bool top = false;
};

Around around(const Window::WindowClient* entering)
{
    Around a;
    for (const Window::WindowClient* c : Window::WindowService::instance()->clients) {
        if (c == entering || c->isHidden() || c->isFloating())
            continue;
        a.middle = a.middle || c->area == Window::AreaTop || c->area == Window::AreaBottom || c->area == Window::AreaCenter;
        a.top = a.top || c->area == Window::AreaTop;
    }
    return a;
}

void expectKept(const Room& before, const Room& now, int32_t enteredArea, const Around& was, const std::string& when)
{
    // With no middle column the side columns fill the window, and the first
    // panel of the middle takes its width from them.
    const bool sideArea = enteredArea == Window::AreaLeft || enteredArea == Window::AreaRight;
    if (!sideArea && !was.middle)
        return;
    if (enteredArea != Window::AreaLeft && before.left > 0) {
        EXPECT_TRUE(near(now.left, before.left)) << when << ": left column " << before.left << " -> " << now.left;
    }
    if (enteredArea != Window::AreaRight && before.right > 0) {
        EXPECT_TRUE(near(now.right, before.right)) << when << ": right column " << before.right << " -> " << now.right;
    }
    // A panel opening the top area with nothing but the timeline below it,
    // or the centre with nothing above it, can only take its height from
    // the timeline.
    const bool timelineKept = sideArea || (enteredArea == Window::AreaCenter && was.top);
    if (timelineKept && before.timeline > 0) {
        EXPECT_TRUE(near(now.timeline, before.timeline))
            << when << ": timeline height " << before.timeline << " -> " << now.timeline;
    }
}

void expectSame(const Room& before, const Room& now, const std::string& when)
{
    EXPECT_TRUE(near(now.left, before.left)) << when << ": left column " << before.left << " -> " << now.left;
    EXPECT_TRUE(near(now.right, before.right)) << when << ": right column " << before.right << " -> " << now.right;
    EXPECT_TRUE(near(now.timeline, before.timeline))
        << when << ": timeline height " << before.timeline << " -> " << now.timeline;
}

// Chooses an item of the panel's own placement menu, as its context menu
// offers it.
void choosePlacement(Window::WindowClient& client, const wchar_t* text)
{
    QMenu menu;
    client.buildContextMenu(menu);
    QAction* chosen = nullptr;
    for (QAction* action : menu.actions())
        if (action->menu() && action->text() == QString::fromStdWString(placementMenu))
            for (QAction* item : action->menu()->actions())
                if (item->text() == QString::fromStdWString(text))
                    chosen = item;
    ASSERT_NE(chosen, nullptr) << narrow(client.title) << ": " << narrow(text);
    chosen->trigger();
    settle();
}

struct Place {
    std::array<float, 4> edges;
    int32_t area;
    bool hidden;
};

std::map<Window::WindowClient*, Place> snapshot()
{
    std::map<Window::WindowClient*, Place> places;
    for (Window::WindowClient* c : Window::WindowService::instance()->clients)
        places[c] = {{c->edges[0], c->edges[1], c->edges[2], c->edges[3]}, c->area, c->isHidden()};
    return places;
}

void restore(const std::map<Window::WindowClient*, Place>& places)
{
    for (const auto& [client, place] : places) {
        std::copy(place.edges.begin(), place.edges.end(), client->edges);
        client->area = place.area;
        client->setVisible(!place.hidden);
    }
    Window::DockLayoutMemory::mainLayout().clear();
    Window::WindowService::instance()->updateLayout();
    settle();
}

TEST(PanelRoom, APanelOpeningAnAreaTakesItsRoomFromTheNeighbourOnlyAndGivesItBack)
{
    const std::filesystem::path settingsFile = freshProfile();
    runEditor([] {
        auto* service = Window::WindowService::instance();
        service->mainFrame()->resize(1280, 720);
        settle();
        const auto start = snapshot();
        std::vector<Window::WindowClient*> panels;
        for (const auto& [client, place] : start)
            if (!client->isGrouped() && !client->isFloating())
                panels.push_back(client);
        ASSERT_GE(panels.size(), 8u);
        for (Window::WindowClient* panel : panels) {
            for (int32_t area = Window::AreaLeft; area <= Window::AreaCenter; ++area) {
                const std::string name = narrow(panel->title) + " in " + narrow(areaItems[size_t(area)]);
                SCOPED_TRACE(name);
                restore(start);
                // The panel alone in the area, hidden.
                if (panel->isHidden())
                    panel->toggleVisible();
                choosePlacement(*panel, areaItems[size_t(area)]);
                ASSERT_EQ(panel->area, area);
                for (Window::WindowClient* other : std::vector<Window::WindowClient*>(service->clients))
                    if (other != panel && other->area == area && !other->isHidden())
                        other->toggleVisible();
                choosePlacement(*panel, closeItem);
                ASSERT_TRUE(panel->isHidden());
                Window::DockLayoutMemory::mainLayout().clear();
                const Room before = measure();
                const Around was = around(panel);

                clickItem(Top::Display, panel->title);
                const Room shown = measure();
                ASSERT_FALSE(panel->isHidden());
                EXPECT_GE(panel->clientRect.width, visibleExtent);
                EXPECT_GE(panel->clientRect.height, visibleExtent);
                expectKept(before, shown, area, was, "shown through the Display menu");

                // Hidden at once: the layout from before comes back.
                choosePlacement(*panel, closeItem);
                expectSame(before, measure(), "hidden through its own menu");

                // Hidden after other changes made the old layout unknown.
                clickItem(Top::Display, panel->title);
                expectKept(before, measure(), area, was, "shown again");
                Window::DockLayoutMemory::mainLayout().clear();
                clickItem(Top::Display, panel->title);
                if (was.middle || area == Window::AreaLeft || area == Window::AreaRight)
                    expectSame(before, measure(), "hidden through the Display menu, the old layout unknown");
            }
        }
        restore(start);
    });
    std::filesystem::remove(settingsFile);
}

TEST(PanelRoom, TheLogShownKeepsTheColumnsAndTheTimelineAcrossARestartAndGivesBackItsRoom)
{
    const std::filesystem::path settingsFile = freshProfile();
    const std::wstring log = L"ログ表示";
    Room before, shown, restarted, hidden;
    runEditor([&] {
        Window::WindowService::instance()->mainFrame()->resize(1280, 720);
        before = measure();
        ASSERT_NE(clientNamed(log), nullptr);
        ASSERT_TRUE(clientNamed(log)->isHidden());
        clickItem(Top::Display, log);
        shown = measure();
    });
    runEditor([&] {
        Window::WindowService::instance()->mainFrame()->resize(1280, 720);
        restarted = measure();
        Window::WindowClient* panel = clientNamed(log);
        ASSERT_NE(panel, nullptr);
        ASSERT_FALSE(panel->isHidden());
        EXPECT_GE(panel->clientRect.height, visibleExtent);
        choosePlacement(*panel, closeItem);
        hidden = measure();
    });
    std::filesystem::remove(settingsFile);
    expectKept(before, shown, Window::AreaCenter, {true, true}, "log shown");
    expectKept(before, restarted, Window::AreaCenter, {true, true}, "after a restart");
    expectSame(before, hidden, "log hidden after the restart");
}

} // namespace
