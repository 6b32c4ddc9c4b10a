// Every dialog, box and floating window of the whole editor opens wholly
// inside the screen's available area, frame included, whatever the size and
// place of the main window: a small one at the screen's corner, a wide and
// low one, the size it starts with, and maximised. The program runs on a
// 1920x1080 screen of its own.
#include "EditorFixture.h"
#include "PanelRegistry.h"

#include "dialog/WindowLinks.h"
#include "edit/EditLinks.h"
#include "effect/EffectPresetLink.h"
#include "menu/bar/SettingMenu.h"
#include "window/WindowClient.h"
#include "window/WindowFloating.h"
#include "window/WindowService.h"

#include "support/EditorSettled.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;

// The offscreen platform takes its screen from the configuration file when
// the application object is made; a platform chosen from outside (a run on
// a real display) is kept.
const bool screenChosen = [] {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::strcmp(platform, "offscreen") == 0)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TEST_SCREEN_CONFIG, 1);
    return true;
}();

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

struct MainPlace {
    const char* name;
    // Empty: the place the editor starts at.
    QRect geometry;
    bool maximised = false;
};

// Puts the main window at the place and waits until its panels follow.
void placeMain(const MainPlace& place, const QRect& started)
{
    QMainWindow* frame = Window::WindowService::instance()->mainFrame();
    if (place.maximised) {
        frame->showMaximized();
        ASSERT_TRUE(waitUntil([&] { return frame->isMaximized() && editorSettled(); })) << place.name;
        return;
    }
    if (frame->isMaximized()) {
        frame->showNormal();
        ASSERT_TRUE(waitUntil([&] { return !frame->isMaximized() && editorSettled(); })) << place.name;
    }
    const QRect wanted = place.geometry.isEmpty() ? started : place.geometry;
    frame->move(wanted.topLeft());
    ASSERT_TRUE(resizeMainWindow(wanted.width(), wanted.height())) << place.name;
    ASSERT_TRUE(waitUntil([&] { return frame->pos() == wanted.topLeft(); })) << place.name;
}

struct Opener {
    std::string name;
    std::function<void()> open;
};

// Every dialog and box kind, each opened the way the editor opens it.
std::vector<Opener> dialogOpeners()
{
    std::vector<Opener> openers;
    for (const Menu::SettingMenu::Page& page : Menu::SettingMenu::pages()) {
        const std::wstring text = page.text;
        openers.push_back({narrow(text), [text] { clickItem(Top::Setting, text); }});
    }
    for (const wchar_t* text : {L"プラグイン情報", L"スクリプト情報"}) {
        const std::wstring item = text;
        openers.push_back({narrow(item), [item] { clickItem(Top::Etc, item); }});
    }
    openers.push_back({"effect preset", [] {
                           Effect::EffectPresetTargetList targets;
                           targets.targets.push_back({L"座標", 1, {{L"X", true}, {L"Y", true}}});
                           std::wstring name, label;
                           int all = 0;
                           Effect::getEffectPresetLink()->openPresetDialog(L"プリセットを作成 - 座標", name, label, all,
                                                                           targets, {L"a"});
                       }});
    // The scene, text, frame length, number and name dialogs, the boxes and
    // the file dialogs of the editing commands.
    static Dialog::EditDialogs edit;
    openers.push_back({"scene", [] {
                           Edit::SceneDialogValues values{L"Root", 1920, 1080, 30, 1, 44100};
                           edit.showSceneDialog(L"シーンの設定", values);
                       }});
    openers.push_back({"project", [] {
                           Edit::SceneDialogValues values{L"", 1920, 1080, 30, 1, 44100};
                           edit.showProjectDialog(values);
                       }});
    openers.push_back({"text", [] {
                           std::wstring text = L"a";
                           edit.inputText(L"名前の変更", text);
                       }});
    openers.push_back({"frame length", [] {
                           int frames = 30;
                           edit.inputFrameLength(L"長さの変更", 30, 1, frames);
                       }});
    openers.push_back({"number", [] {
                           double value = 1.0;
                           edit.inputNumber(L"値の入力", L"値", value, 0.0, 10.0);
                       }});
    openers.push_back({"name and label", [] {
                           std::wstring name = L"n", label;
                           edit.inputNameLabel(L"エイリアスを作成", L"名前", {L"x"}, name, label);
                       }});
    openers.push_back({"confirmation box", [] { edit.showConfirm(L"よろしいですか？", true); }});
    openers.push_back({"three-answer box", [] { edit.askYesNoCancel(L"保存しますか？"); }});
    openers.push_back({"open file", [] {
                           std::wstring path;
                           edit.showOpenFileDialog(path, L"全てのファイル (*.*)\0*.*\0");
                       }});
    openers.push_back({"save file", [] {
                           std::wstring path;
                           edit.showSaveFileDialog(path, L"全てのファイル (*.*)\0*.*\0");
                       }});
    return openers;
}

// The frame of a top-level window as the window system reports it now.
QRect frameNow(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameGeometry() : window->frameGeometry();
}

// The panel floated from where it is docked: the frame its window keeps
// once the desktop framed it (a window manager frames a window after it
// shows, and the window may be put back inside the screen then); the last
// frame seen when it never comes inside the area, and an empty one when it
// never shows framed. The panel is docked again, and hidden again when it
// was.
QRect floatedFrame(const std::wstring& name, const QRect& area)
{
    Window::WindowClient* client = clientNamed(name);
    const bool wasHidden = client && client->isHidden();
    if (wasHidden)
        client->toggleVisible();
    client->setFloating(true);
    QRect frame;
    bool framed = false;
    const bool settled = waitUntil([&] {
        Window::WindowClient* live = clientNamed(name);
        if (!live || !live->floating || !live->floating->window || !live->floating->window->isVisible())
            return false;
        const QWidget* window = live->floating->window;
        frame = frameNow(window);
        // Sized, and, unless it has no frame of the desktop's, framed.
        const QRect inner = window->geometry();
        framed = !inner.isEmpty() && frame.contains(inner) &&
                 (frame != inner || window->windowFlags().testFlag(Qt::FramelessWindowHint));
        return framed && area.contains(frame);
    });
    if (!settled && !framed)
        frame = QRect();
    clientNamed(name)->setFloating(false);
    EXPECT_TRUE(waitUntil([&] { return clientNamed(name) && !clientNamed(name)->isFloating(); })) << narrow(name);
    if (wasHidden)
        clientNamed(name)->toggleVisible();
    QApplication::processEvents();
    return frame;
}

TEST(ScreenPlacement, EveryDialogBoxAndFloatingWindowOpensWhollyOnTheScreen)
{
    const MainPlace places[] = {
        {"as it starts"},
        {"800x560 at the screen's corner", QRect(0, 0, 800, 560)},
        {"1280x600 at the screen's corner", QRect(0, 0, 1280, 600)},
        {"800x560 at the bottom right", QRect(1100, 500, 800, 560)},
        {"maximised", {}, true},
    };
    std::vector<std::string> outside;
    int dialogsSeen = 0, windowsSeen = 0;
    runEditor([&] {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(area.size(), QSize(1920, 1080));
        // The frame's corner and the inner size, as the window is moved and
        // resized.
        const QMainWindow* main = Window::WindowService::instance()->mainFrame();
        const QRect started(main->pos(), main->size());
        const std::vector<Opener> openers = dialogOpeners();
        for (const MainPlace& place : places) {
            placeMain(place, started);
            for (const Opener& opener : openers) {
                QRect frame;
                whenModalOpens([&](QWidget* dialog) {
                    frame = dialog->frameGeometry();
                    static_cast<QDialog*>(dialog)->reject();
                });
                opener.open();
                ++dialogsSeen;
                if (frame.isEmpty())
                    outside.push_back(std::string(place.name) + ": " + opener.name + " did not open");
                else if (!area.contains(frame))
                    outside.push_back(std::string(place.name) + ": " + opener.name + " at " + describe(frame));
            }
            for (const std::wstring& name : panelNames(Panels::Floatable)) {
                const QRect frame = floatedFrame(name, area);
                ++windowsSeen;
                if (frame.isEmpty())
                    outside.push_back(std::string(place.name) + ": floating " + narrow(name) +
                                      " never showed framed");
                else if (!area.contains(frame))
                    outside.push_back(std::string(place.name) + ": floating " + narrow(name) + " at " + describe(frame));
            }
        }
    });
    EXPECT_GE(dialogsSeen, 5 * 25);
    EXPECT_GE(windowsSeen, 5 * 4);
    std::string list;
    for (const std::string& line : outside)
        list += line + "\n";
    EXPECT_TRUE(outside.empty()) << list;
}

} // namespace
