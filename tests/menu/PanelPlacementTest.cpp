// Every panel's placement menu, as the panel's own menus hold it, in the
// whole editor: each entry chosen once leaves the editor running, so no
// panel offers a placement it cannot take; a floating flag stored for a
// panel that cannot float is ignored at the next start.
#include "EditorFixture.h"
#include "PanelRegistry.h"

#include "component/ExplorerComponent.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "window/LoopException.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ::Test;

constexpr wchar_t placementMenu[] = L"ウィンドウ配置";
constexpr wchar_t detach[] = L"ウィンドウを分離";
constexpr wchar_t dock[] = L"ウィンドウを統合";
// More choices than any panel's menu holds: a menu that keeps offering new
// entries ends the walk.
constexpr int choiceLimit = 24;

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

// The entries of a menu and its submenus that run something, by their
// path of texts ("ウィンドウの移動/上に移動").
void collectEntries(QMenu* menu, const QString& prefix, std::vector<std::pair<QString, QAction*>>& entries)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString path = prefix.isEmpty() ? action->text() : prefix + "/" + action->text();
        if (action->menu())
            collectEntries(action->menu(), path, entries);
        else
            entries.emplace_back(path, action);
    }
}

// Builds the panel's menu as its context menus do and chooses the first
// enabled entry of its placement submenu not chosen yet; the entries
// offered come back, and whether one was chosen.
bool chooseNextPlacement(const std::wstring& name, std::set<QString>& chosen, QStringList& offered)
{
    Window::WindowClient* client = clientNamed(name);
    if (!client)
        return false;
    if (client->isHidden()) {
        client->toggleVisible();
        QApplication::processEvents();
    }
    bool ran = false;
    {
        QMenu menu;
        client->buildContextMenu(menu);
        QMenu* placement = nullptr;
        for (QAction* action : menu.actions())
            if (action->menu() && action->text() == QString::fromStdWString(placementMenu))
                placement = action->menu();
        EXPECT_NE(placement, nullptr) << narrow(name) << ": no placement submenu";
        std::vector<std::pair<QString, QAction*>> entries;
        if (placement)
            collectEntries(placement, {}, entries);
        QAction* next = nullptr;
        offered.clear();
        for (const auto& [path, action] : entries) {
            offered << path;
            if (!next && action->isEnabled() && !chosen.count(path)) {
                next = action;
                chosen.insert(path);
            }
        }
        if (next) {
            next->trigger();
            ran = true;
        }
    }
    // The rebuild the entry asked for, and the layout after it.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    return ran;
}

TEST(PanelPlacement, EveryEntryOfEveryPanelsPlacementMenuKeepsTheEditorRunning)
{
    std::map<std::wstring, QStringList> offeredDocked;
    std::map<std::wstring, std::set<QString>> chosenOf;
    std::vector<std::string> failures;
    std::filesystem::path settingsFile;
    runEditor([&] {
        settingsFile = System::FileName::makeExpandedPath(L"%AppData%/plomer2.ini");
        for (const std::wstring& name : panelNames()) {
            std::set<QString>& chosen = chosenOf[name];
            for (int step = 0; step < choiceLimit; ++step) {
                QStringList offered;
                if (step == 0) {
                    // The menu of the panel as it starts, docked.
                    ASSERT_NE(clientNamed(name), nullptr) << narrow(name);
                    EXPECT_FALSE(clientNamed(name)->isFloating()) << narrow(name);
                }
                const bool ran = chooseNextPlacement(name, chosen, offered);
                if (step == 0)
                    offeredDocked[name] = offered;
                if (Window::hasLoopException()) {
                    failures.push_back(narrow(name) + " ended the editor");
                    return;
                }
                ASSERT_NE(clientNamed(name), nullptr) << narrow(name) << " is gone";
                if (!ran)
                    break;
            }
            // Each panel ends docked and shown, for the next one's room.
            Window::WindowClient* client = clientNamed(name);
            if (client->isFloating()) {
                client->setFloating(false);
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                client = clientNamed(name);
            }
            if (client->isGrouped())
                Window::WindowService::instance()->setClientGrouped(client, false);
            if (client->isHidden())
                client->toggleVisible();
        }
    });
    // The panels moved and grouped stay out of the tests after this one.
    std::filesystem::remove(settingsFile);
    EXPECT_TRUE(failures.empty()) << failures.front();

    const std::wstring explorer = std::wstring(Component::ExplorerComponent::baseTitle) + L":1";
    ASSERT_TRUE(offeredDocked.count(explorer));
    // The explorer stays in the main window; the panels that float offer it.
    EXPECT_FALSE(offeredDocked[explorer].contains(QString::fromStdWString(detach)));
    EXPECT_FALSE(chosenOf[explorer].count(QString::fromStdWString(dock)));
    for (const wchar_t* floats : {L"オブジェクト設定", L"レイヤー編集", L"ログ表示", L"色設定"}) {
        EXPECT_TRUE(offeredDocked[floats].contains(QString::fromStdWString(detach))) << narrow(floats);
        EXPECT_TRUE(chosenOf[floats].count(QString::fromStdWString(dock))) << narrow(floats);
    }
    // Every panel offered its whole docked menu.
    for (const auto& [name, offered] : offeredDocked) {
        EXPECT_TRUE(offered.contains(QString::fromStdWString(L"中央エリア"))) << narrow(name);
        EXPECT_TRUE(offered.contains(QString::fromStdWString(L"ウィンドウを閉じる"))) << narrow(name);
        EXPECT_GE(chosenOf[name].size(), 8u) << narrow(name);
    }
}

TEST(PanelPlacement, AFloatingFlagStoredForTheExplorerIsIgnored)
{
    std::filesystem::path settingsFile;
    const std::wstring explorer = std::wstring(Component::ExplorerComponent::baseTitle) + L":1";
    runEditor([&] { settingsFile = System::FileName::makeExpandedPath(L"%AppData%/plomer2.ini"); });
    std::string text = readFile(settingsFile);
    const size_t section = text.find("[Window.explorer:1]");
    ASSERT_NE(section, std::string::npos);
    const size_t flag = text.find("floating=0", section);
    ASSERT_NE(flag, std::string::npos);
    text.replace(flag, std::string("floating=0").size(), "floating=1");
    writeFile(settingsFile, text);

    bool floating = true, listed = false, shownInMain = false;
    QStringList offered;
    runEditor([&] {
        Window::WindowClient* client = clientNamed(explorer);
        ASSERT_NE(client, nullptr);
        floating = client->isFloating();
        // Shown, should an earlier run have left it closed.
        if (client->isHidden()) {
            client->toggleVisible();
            QApplication::processEvents();
        }
        const auto& clients = Window::WindowService::instance()->clients;
        listed = std::find(clients.begin(), clients.end(), client) != clients.end();
        shownInMain = !client->isHidden() && client->clientRect.width > 0 && client->clientRect.height > 0;
        std::set<QString> chosen{QString::fromStdWString(L"ウィンドウを閉じる")};
        for (int i = 0; i < 5; ++i)
            chosen.insert(QString::fromStdWString(std::vector<std::wstring>{L"左側エリア", L"右側エリア", L"上側エリア",
                                                                           L"下側エリア", L"中央エリア"}[size_t(i)]));
        // Only the grouping is left to choose, and it leaves the editor up.
        chooseNextPlacement(explorer, chosen, offered);
        EXPECT_FALSE(Window::hasLoopException());
    });
    EXPECT_FALSE(floating);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(shownInMain);
    EXPECT_FALSE(offered.contains(QString::fromStdWString(dock)));
    EXPECT_FALSE(offered.contains(QString::fromStdWString(detach)));
    // The flag is written back cleared.
    const std::string after = readFile(settingsFile);
    std::filesystem::remove(settingsFile);
    const size_t again = after.find("[Window.explorer:1]");
    ASSERT_NE(again, std::string::npos);
    const size_t next = after.find("\n[", again + 1);
    const size_t cleared = after.find("floating=0", again);
    EXPECT_TRUE(cleared != std::string::npos && cleared < next);
}

} // namespace
