// Every panel that can leave the main window, floated and docked again
// through its own placement menu three times, comes back exactly where it
// was, and so does every other panel: alone, together with a second panel
// (docked back in the order floated and in the opposite order), and across
// restarts between the float and the dock. The main window is laid out
// again between each float or dock and the panel's rebuild, as the editor
// does when the command it posts is taken first. Compared are the fractions
// as the settings file holds them and the panels' rectangles.
#include "EditorFixture.h"
#include "PanelRegistry.h"

#include "component/EditComponent.h"
#include "system/FileName.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowFloating.h"
#include "window/WindowService.h"

#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ::Test;
using Top = Window::WindowMenuManager::TopIndex;

constexpr wchar_t placementMenu[] = L"ウィンドウ配置";
constexpr wchar_t detach[] = L"ウィンドウを分離";
constexpr wchar_t dock[] = L"ウィンドウを統合";
constexpr int cycles = 3;
constexpr int mainWidth = 1280, mainHeight = 720;

// Every panel that can float, in the order the editor registers them.
const std::vector<std::wstring> floatingPanels{
    L"シーンリスト", L"オブジェクトリスト", L"オブジェクト設定", L"色設定",     L"プレビュー編集",
    L"レイヤー編集", L"時間制御編集",       L"テキスト編集",     L"レイヤー設定", L"ログ表示",
};

enum class Mode { OnePanel, TwoPanels, AcrossRestarts };

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A fraction as the settings file holds it.
std::string fraction(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// Every panel's placement and rectangle, and the timeline's rows: what the
// settings file keeps and what the user sees.
std::map<std::string, std::string> layoutNow()
{
    std::map<std::string, std::string> layout;
    for (const auto& [name, reference] : Window::WindowService::instance()->registry) {
        const Window::WindowClient* c = reference.client;
        if (!c)
            continue;
        std::ostringstream place;
        place << fraction(c->edges[0]) << " " << fraction(c->edges[1]) << " " << fraction(c->edges[2]) << " "
              << fraction(c->edges[3]) << " area " << c->area << " hide " << c->hide << " floating "
              << c->floatingFlag << " group " << c->group;
        if (!c->isFloating())
            place << " at " << c->clientRect.x << "," << c->clientRect.y << " " << c->clientRect.width << "x"
                  << c->clientRect.height;
        layout[narrow(name)] = place.str();
    }
    if (const auto* timeline = Component::EditComponent::instance())
        layout["timeline rows"] = std::to_string(timeline->visibleLayerCount);
    return layout;
}

// The docking keys of every panel's section in the settings file.
std::map<std::string, std::string> savedLayout(const std::filesystem::path& file)
{
    static const std::set<std::string> keys{"left", "top", "right", "bottom", "area", "hide", "floating", "group"};
    std::map<std::string, std::string> saved;
    std::istringstream in(readFile(file));
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find('=');
        if (section.rfind("Window.", 0) != 0 || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        if (keys.count(key))
            saved[section + " " + key] = line.substr(equals + 1);
    }
    return saved;
}

// The differences between two layouts, one line each.
std::string differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& now)
{
    std::string text;
    for (const auto& [name, place] : before) {
        auto found = now.find(name);
        const std::string other = found == now.end() ? "(none)" : found->second;
        if (other != place)
            text += "\n  " + name + ": " + place + " -> " + other;
    }
    for (const auto& [name, place] : now)
        if (!before.count(name))
            text += "\n  " + name + ": (none) -> " + place;
    return text;
}

void startAtDefaultSize()
{
    Window::WindowService::instance()->mainFrame()->resize(mainWidth, mainHeight);
    settle();
}

// Chooses the panel's own placement entry as its context menu offers it,
// lays the main window out once more before the panel is rebuilt, and
// waits for the rebuilt panel.
void choosePlacement(const std::wstring& name, const wchar_t* entry, bool floating)
{
    Window::WindowClient* client = clientNamed(name);
    ASSERT_NE(client, nullptr) << narrow(name);
    {
        QMenu menu;
        client->buildContextMenu(menu);
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions())
            if (action->menu() && action->text() == QString::fromStdWString(placementMenu))
                for (QAction* item : action->menu()->actions())
                    if (item->text() == QString::fromStdWString(entry))
                        chosen = item;
        ASSERT_NE(chosen, nullptr) << narrow(name) << ": " << narrow(entry);
        chosen->trigger();
    }
    Window::WindowService::instance()->updateLayout();
    ASSERT_TRUE(waitUntil([&] {
        // The panel as it was keeps its old state until it is rebuilt.
        Window::WindowClient* rebuilt = clientNamed(name);
        return rebuilt && rebuilt->isFloating() == floating;
    })) << narrow(name);
    settle();
}

void floatPanel(const std::wstring& name)
{
    choosePlacement(name, detach, true);
}

void dockPanel(const std::wstring& name)
{
    choosePlacement(name, dock, false);
}

// Shown through the Display menu when the panel starts hidden.
void showPanel(const std::wstring& name)
{
    Window::WindowClient* client = clientNamed(name);
    ASSERT_NE(client, nullptr) << narrow(name);
    if (client->isHidden())
        clickItem(Top::Display, name);
    ASSERT_TRUE(waitUntil([&] { return clientNamed(name) && !clientNamed(name)->isHidden(); })) << narrow(name);
    settle();
}

class PanelDockBack : public ::testing::TestWithParam<std::tuple<size_t, Mode>> {};

TEST_P(PanelDockBack, FloatedAndDockedAgainTheLayoutComesBackExactly)
{
    const auto [index, mode] = GetParam();
    const std::wstring panel = floatingPanels[index];
    const std::wstring partner = floatingPanels[(index + 1) % floatingPanels.size()];
    const std::filesystem::path settingsFile = freshProfile();

    if (mode != Mode::AcrossRestarts) {
        runEditor([&] {
            startAtDefaultSize();
            showPanel(panel);
            if (mode == Mode::TwoPanels)
                showPanel(partner);
            const auto start = layoutNow();
            for (int cycle = 1; cycle <= cycles; ++cycle) {
                SCOPED_TRACE("cycle " + std::to_string(cycle));
                floatPanel(panel);
                if (mode == Mode::TwoPanels) {
                    floatPanel(partner);
                    // Docked back in the order floated, then the other way.
                    if (cycle % 2 == 1) {
                        dockPanel(panel);
                        dockPanel(partner);
                    } else {
                        dockPanel(partner);
                        dockPanel(panel);
                    }
                } else {
                    dockPanel(panel);
                }
                const std::string changed = differences(start, layoutNow());
                EXPECT_TRUE(changed.empty()) << changed;
            }
        });
        std::filesystem::remove(settingsFile);
        return;
    }

    runEditor([&] {
        startAtDefaultSize();
        showPanel(panel);
    });
    // The layout as the next start reads it back.
    const auto saved = savedLayout(settingsFile);
    ASSERT_FALSE(saved.empty());
    std::map<std::string, std::string> start;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        runEditor([&] {
            startAtDefaultSize();
            if (cycle == 1)
                start = layoutNow();
            floatPanel(panel);
            // The editor ends with the panel's window open, as when the
            // user quits: its window is put away without the close that
            // would hide the panel.
            Window::WindowClient* floated = clientNamed(panel);
            ASSERT_TRUE(floated && floated->floating);
            floated->floating->window->window()->hide();
        });
        std::map<std::string, std::string> docked;
        runEditor([&] {
            startAtDefaultSize();
            dockPanel(panel);
            docked = layoutNow();
        });
        const std::string changed = differences(start, docked);
        EXPECT_TRUE(changed.empty()) << changed;
        const std::string changedFile = differences(saved, savedLayout(settingsFile));
        EXPECT_TRUE(changedFile.empty()) << "settings file:" << changedFile;
    }
    std::filesystem::remove(settingsFile);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<size_t, Mode>>& info)
{
    static const char* const modes[] = {"OnePanel", "TwoPanels", "AcrossRestarts"};
    return "Panel" + std::to_string(std::get<0>(info.param)) + "_" + modes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryFloatingPanel, PanelDockBack,
                         ::testing::Combine(::testing::Range<size_t>(0, floatingPanels.size()),
                                            ::testing::Values(Mode::OnePanel, Mode::TwoPanels, Mode::AcrossRestarts)),
                         caseName);

// The table above holds every panel of the editor that offers to float.
TEST(PanelDockBackTable, HoldsEveryPanelThatCanFloat)
{
    const std::filesystem::path settingsFile = freshProfile();
    std::set<std::wstring> canFloat;
    runEditor([&] {
        for (const auto& [name, reference] : Window::WindowService::instance()->registry)
            if (reference.client && reference.client->kind != Window::KindFixed)
                canFloat.insert(name);
    });
    std::filesystem::remove(settingsFile);
    EXPECT_EQ(canFloat, std::set<std::wstring>(floatingPanels.begin(), floatingPanels.end()));
}

} // namespace
