#pragma once

#include "dialog/MessageBox.h"
#include "edit/EditService.h"
#include "main/Application.h"
#include "render/RenderService.h"
#include "undo/UndoService.h"
#include "window/Menu.h"
#include "window/Shortcut.h"
#include "window/WindowMenu.h"
#include "worker/WorkerThread.h"

#include "support/EditorSettled.h"
#include "support/ProgramRun.h"
#include "support/WidgetDriver.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <string>
#include <vector>

namespace Test {

// Each test of the whole editor starts with the data folder that a new
// process starts with: empty. Run one test a process (as ctest runs them) or
// all in one, a test meets nothing an earlier one saved (settings, recent
// projects, panel placements, backups).
class FreshDataFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // The test program's own temporary folder (support/TestMain.cpp).
        const char* home = std::getenv("XDG_DATA_HOME");
        if (!home || !*home)
            return;
        std::error_code error;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(home, error))
            std::filesystem::remove_all(entry.path(), error);
    }
};

inline const bool freshDataFolderForEachTest = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataFolder);
    return true;
}();

// Whether the render threads have nothing left to do: no frame being drawn
// or waiting, no sound being mixed.
inline bool renderRunOut()
{
    auto* render = System::Singleton<Render::RenderService>::instance();
    if (!render)
        return true;
    for (Worker::WorkerThread* thread : {&render->video.sectionThread(), &render->video.objectThread(),
                                         &render->audio.sectionThread(), &render->audio.objectThread()})
        if (thread->isBusy() || thread->taskCount() > 0)
            return false;
    return true;
}

// Runs the whole editor (every service, panel and menu) with a fresh data
// folder; `drive` runs once the main loop runs and the editor has settled
// (laid out at its size, the preview's first frame shown), then, once the
// frames the drive asked for have been drawn (a close that meets a long
// frame ends the process at its stop limit, which the tests of the close
// check on their own), every window closes without a save question.
inline void runEditor(std::function<void()> drive)
{
    static std::function<void()> pending;
    pending = std::move(drive);
    // Qt keeps its start-up routines for every application object made
    // later: added once, the routine runs the pending drive of each editor.
    static const bool routineAdded = [] {
        qAddPreRoutine([] {
            QTimer::singleShot(0, qApp, [] {
                // Message boxes open on the offscreen screen too, where the
                // tests answer them.
                Dialog::setShowBoxesWithoutScreen(true);
                EXPECT_TRUE(waitUntilEditorSettled()) << "the editor never settled after its start";
                pending();
                // A playback left running keeps asking for frames.
                auto* render = System::Singleton<Render::RenderService>::instance();
                if (!render || !render->player.isPlaying()) {
                    EXPECT_TRUE(waitUntil(renderRunOut)) << "the render threads never ran out of work";
                }
                Dialog::setShowBoxesWithoutScreen(false);
                if (auto* undo = Undo::UndoService::instance())
                    undo->setModified(false);
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible())
                        window->close();
            });
        });
        return true;
    }();
    (void)routineAdded;
    EXPECT_EQ(::Test::runProgram(), 0);
}

// The item's text before the tab that holds its key name.
inline QString plainText(const QAction* action)
{
    return action->text().section(QLatin1Char('\t'), 0, 0);
}

// The item of the menu (or of its submenus) with the text.
inline QAction* findItem(QMenu* menu, const std::wstring& text)
{
    if (!menu)
        return nullptr;
    const QString wanted = QString::fromStdWString(text);
    for (QAction* action : menu->actions()) {
        if (plainText(action) == wanted)
            return action;
        if (QAction* inner = findItem(action->menu(), text))
            return inner;
    }
    return nullptr;
}

inline QMenu* topMenu(int index)
{
    return Window::WindowMenuManager::instance()->topMenu(index).menu.menu();
}

inline QAction* findTopItem(int index, const std::wstring& text)
{
    return findItem(topMenu(index), text);
}

// Opens the top menu with a click on the menu bar (its conditions apply as
// it opens), hands it to `look`, and closes it.
inline void withOpenMenu(int index, const std::function<void(QMenu*)>& look)
{
    QMenuBar* bar = Window::WindowMenuManager::instance()->menuBar();
    QMenu* menu = topMenu(index);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(menu->isVisible()); }));
    look(menu);
    menu->hide();
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(!menu->isVisible()); }));
}

// The chain of menus from `menu` down to the one holding the item with the
// text; empty when there is none.
inline std::vector<QMenu*> menuChain(QMenu* menu, const std::wstring& text)
{
    const QString wanted = QString::fromStdWString(text);
    for (QAction* action : menu->actions())
        if (plainText(action) == wanted)
            return {menu};
    for (QAction* action : menu->actions()) {
        if (!action->menu())
            continue;
        std::vector<QMenu*> inner = menuChain(action->menu(), text);
        if (!inner.empty()) {
            inner.insert(inner.begin(), menu);
            return inner;
        }
    }
    return {};
}

// Chooses the item as a user does: opens the menus down to it and clicks
// it. Lists made again as a menu opens are looked up after each opening.
inline void clickItem(int index, const std::wstring& text)
{
    const std::string name = QString::fromStdWString(text).toStdString();
    QMenuBar* bar = Window::WindowMenuManager::instance()->menuBar();
    QMenu* menu = topMenu(index);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(menu->isVisible()); }));
    for (;;) {
        const std::vector<QMenu*> chain = menuChain(menu, text);
        ASSERT_FALSE(chain.empty()) << name;
        // The first menu of the chain not yet open, after an open one.
        size_t open = 0;
        while (open + 1 < chain.size() && chain[open + 1]->isVisible())
            ++open;
        if (open + 1 == chain.size()) {
            QMenu* owner = chain.back();
            QAction* item = findItem(owner, text);
            ASSERT_NE(item, nullptr) << name;
            ASSERT_TRUE(item->isEnabled()) << name;
            QTest::mouseClick(owner, Qt::LeftButton, {}, owner->actionGeometry(item).center());
            return;
        }
        QAction* opener = chain[open + 1]->menuAction();
        QTest::mouseMove(chain[open], chain[open]->actionGeometry(opener).center());
        QTest::mouseClick(chain[open], Qt::LeftButton, {}, chain[open]->actionGeometry(opener).center());
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(chain[open + 1]->isVisible()); }));
    }
}

// Runs the shortcut bound to the key with the modifier bits, as the key
// dispatcher does for a key no control took.
inline bool pressShortcut(int virtualKey, int modifierBits = 0)
{
    return Window::ShortcutManager::instance()->dispatch(virtualKey, modifierBits);
}

inline Edit::EditService& edit()
{
    return *Edit::EditService::instance();
}

inline Edit::Scene& scene()
{
    return *edit().currentScene();
}

} // namespace Test
