/*
 * Tests popup menus, submenus and the menu bar by driving real Qt menus with synthetic keys and
 * clicks. Showing a popup menu or calling QMenu::exec blocks until the popup closes, so a test
 * first hands whenPopupOpens a function that presses the keys, then opens the menu and checks the
 * results once the call returns. The menu bar tests get a new shortcut registry and bar each time,
 * and change conditions, item lists and shortcuts between openings.
 */
#include "InputRecorder.h"

#include "support/WidgetDriver.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/Shortcut.h"
#include "window/VirtualKey.h"
#include "window/WindowMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Chooses the popup's item at `position` (from 0) with the keyboard, or
// dismisses it with Escape when position is -1.
void chooseInPopup(int position)
{
    ::Test::whenPopupOpens([position](QWidget* popup) {
        if (position < 0) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        // The popup opens with no item active, so position + 1 presses of Down are needed. Down
        // skips separators, so they don't count: in a menu of first, separator, more, third,
        // position 2 is "third".
        for (int i = 0; i <= position; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        ::Test::saveScreenshot(popup, "popup-menu");
        QTest::keyClick(popup, Qt::Key_Return);
    });
}

TEST(PopupMenu, EachMenuNumbersItsCommandsFrom40000AndRunsTheChosenOne)
{
    std::vector<std::string> ran;
    bool closed = false;
    int firstIds[2] = {0, 0};
    // The first menu is destroyed at the end of its round, before the second is made, and the
    // second must start its ids from the beginning again.
    for (int menuIndex = 0; menuIndex < 2; ++menuIndex) {
        Window::PopupMenu menu;
        const std::string name = "menu" + std::to_string(menuIndex);
        firstIds[menuIndex] = menu.insertItem(L"first", [&ran, name] { ran.push_back(name + ".first"); }).id;
        menu.insertSeparator();
        Window::BaseMenu sub(menu, L"more");
        const int second = sub.insertItem(L"second", [&ran, name] { ran.push_back(name + ".second"); }).id;
        // A submenu draws its ids from the root menu's numbering: "first" took 40000, so "second"
        // gets 40001 although it is the first item of sub.
        EXPECT_EQ(second, Window::RootMenu::firstCommandId + 1);
        // Here the separator does count: "first" is at 0, the separator at 1 and the submenu at 2.
        EXPECT_EQ(menu.findSubMenuPosition(sub), 2);
        bool activeDuringCommand = false;
        // The flag is read inside the command, because it is already false again when show
        // returns.
        menu.insertItem(L"third", [&] { activeDuringCommand = Window::isPopupMenuActive(); });
        // The first menu runs "first" and the second runs "third", which adds nothing to ran. That
        // is why ran ends with the single entry "menu0.first".
        chooseInPopup(menuIndex == 0 ? 0 : 2);
        menu.show([&closed] { closed = true; });
        EXPECT_TRUE(closed);
        EXPECT_FALSE(Window::isPopupMenuActive());
        if (menuIndex == 1) {
            EXPECT_TRUE(activeDuringCommand);
        }
        closed = false;
    }
    EXPECT_EQ(firstIds[0], 40000);
    EXPECT_EQ(firstIds[1], 40000);
    EXPECT_EQ(ran, std::vector<std::string>{"menu0.first"});
}

TEST(PopupMenu, DismissingRunsNothingButCallsTheCloseCallback)
{
    Window::PopupMenu menu;
    bool ran = false;
    bool closed = false;
    menu.insertItem(L"item", [&ran] { ran = true; });
    chooseInPopup(-1);
    menu.show([&closed] { closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(ran);
    // Unknown ids and empty actions do nothing.
    menu.runCommand(41234);
    // An empty action still gets an id, so running that id must cope with there being nothing to
    // call.
    const int empty = menu.registerCommand({});
    menu.runCommand(empty);
    EXPECT_FALSE(ran);
}

TEST(PopupMenu, AKeyReleasedWhileTheMenuIsOpenReachesTheControlWaitingForIt)
{
    ::Test::InputWindow window;
    ::Test::InputRecorder waiter(window.canvas.get(), {0, 0, 50, 20});
    Window::WindowMouseService& mouse = window.service;
    QWidget* canvas = window.canvas.get();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers held; // what the key adds to the keyboard state
        int32_t virtualKey;
        bool releasedInMenu;
    };
    // Both a modifier key and a plain letter are tried, each once released while the popup is open
    // and once still down when it closes.
    const Case cases[] = {
        {Qt::Key_Control, Qt::ControlModifier, Window::VirtualKey::Control, true},
        {Qt::Key_Control, Qt::ControlModifier, Window::VirtualKey::Control, false},
        {Qt::Key_A, Qt::NoModifier, 'A', true},
        {Qt::Key_A, Qt::NoModifier, 'A', false},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.virtualKey) + (c.releasedInMenu ? " released" : " held");
        waiter.calls.clear();
        // The key went down in the window and a control waits for it to come
        // up; the menu opens from a click made with the key held.
        QTest::keyPress(canvas, c.key, c.held);
        // The two fields are set by hand in place of a control that asked to wait: the waiter says
        // whom to call, awaitedKey which key counts.
        mouse.keyUpWaiter = &waiter;
        mouse.awaitedKey = c.virtualKey;
        // Declared before menu and alive to the end of the round, so the held modifiers stay in
        // force for as long as the menu is open.
        const Window::VirtualKey::EventModifiers click(c.held);
        Window::PopupMenu menu;
        menu.insertItem(L"item", [] {});
        ::Test::whenPopupOpens([&c](QWidget* popup) {
            if (c.releasedInMenu) {
                // The release is sent to the popup and not to the canvas, so the waiter can hear
                // of it only if the menu passes it on. Ctrl is up by the time Escape is sent, so
                // Escape can close the menu.
                QTest::keyRelease(popup, c.key);
                QTest::keyClick(popup, Qt::Key_Escape);
            } else {
                // Still held as the menu goes (Esc would not close it with
                // Ctrl down).
                QTest::keyPress(popup, c.key, c.held);
                popup->close();
            }
        });
        menu.show();
        // A release in the menu calls the waiter exactly once and ends the wait. A key still held
        // leaves the waiter registered and uncalled, so a later release can still reach it.
        if (c.releasedInMenu) {
            EXPECT_EQ(waiter.calls, std::vector<std::string>{"keyrelease"}) << name;
            EXPECT_EQ(mouse.keyUpWaiter, nullptr) << name;
        } else {
            EXPECT_TRUE(waiter.calls.empty()) << name;
            EXPECT_EQ(mouse.keyUpWaiter, &waiter) << name;
        }
        // The waiter is taken out before the release below, so that the release does not call it.
        // The key itself must come up so that the next case starts with it unpressed.
        mouse.keyUpWaiter = nullptr;
        QTest::keyRelease(canvas, c.key);
    }
}

TEST(PopupMenu, SubmenuOfAnotherMenuHasNoPosition)
{
    Window::PopupMenu a;
    Window::PopupMenu b;
    Window::BaseMenu sub(b, L"sub");
    // sub hangs under b, so a search through a finds nothing and yields -1.
    EXPECT_EQ(a.findSubMenuPosition(sub), -1);
}

// The menu bar with a shortcut registry of its own for each test.
class MenuBarTest : public ::testing::Test {
protected:
    // The order of these two members matters: the registry is built before the bar and destroyed
    // after it, and the bar's items register their keys with it.
    System::Singleton<Window::ShortcutManager> shortcuts;
    System::Singleton<Window::WindowMenuManager> bar;
    Window::WindowMenuManager& manager() { return *Window::WindowMenuManager::instance(); }

    // Opens the top menu as a user would, so the conditions apply.
    void openTopMenu(int index)
    {
        QMenu* menu = manager().topMenu(index).menu.menu();
        ::Test::whenPopupOpens([index](QWidget* popup) {
            ::Test::saveScreenshot(popup, "menu-bar-" + std::to_string(index));
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        // Blocks until the Escape sent above closes the menu, so callers see the updated items as
        // soon as openTopMenu returns.
        menu->exec(QPoint(10, 10));
    }
};

TEST_F(MenuBarTest, FiveTopMenusInOrder)
{
    const QList<QAction*> tops = manager().menuBar()->actions();
    // An ASSERT, because the loop below would read past the end of a shorter list.
    ASSERT_EQ(tops.size(), 5);
    const wchar_t* titles[] = {L"ファイル", L"編集", L"表示", L"設定", L"その他"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tops[i]->text().toStdWString(), titles[i]);
}

TEST_F(MenuBarTest, ConditionsApplyWhenAMenuOpensAndKeepTheKeyName)
{
    bool enabled = false;
    bool checked = true;
    std::wstring title = L"first title";
    int runs = 0;
    Window::MenuItem item = manager().insertItem(Window::WindowMenuManager::Display, L"panel", [&runs] { ++runs; });
    // The conditions hold references to the locals above, so assigning to a local changes what the
    // next opening shows.
    item.setEnabledCondition([&enabled] { return enabled; });
    item.setCheckedCondition([&checked] { return checked; });
    item.setTextCondition([&title] { return title; });
    item.setShortcut(0x4050); // Ctrl+P
    // The title is still "panel" since no menu has opened yet and the text condition has not been
    // applied. The key name follows a tab.
    ASSERT_EQ(Window::WindowMenu::getItemText(item.menu, item.id), L"panel\tCtrl+P");

    openTopMenu(Window::WindowMenuManager::Display);
    // The same QAction is checked after both openings, which shows that the conditions update it
    // in place.
    QAction* action = item.action();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(action->text().toStdWString(), L"first title\tCtrl+P");

    enabled = true;
    checked = false;
    title = L"second";
    // Any menu of the bar applies every condition.
    openTopMenu(Window::WindowMenuManager::File);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(action->text().toStdWString(), L"second\tCtrl+P");

    action->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(MenuBarTest, ItemListsAreNumberedRebuiltOnOpenAndFrozenByShortcuts)
{
    std::vector<std::wstring> recent = {L"a.plp2", L"b.plp2", L"c.plp2"};
    std::vector<int> selected;
    Window::BaseMenu submenu(manager().topMenu(Window::WindowMenuManager::File).menu, L"最近使ったファイル");
    // The last function supplies the titles when a menu opens; the one before it receives the
    // index of the chosen entry.
    Window::WindowMenu::ItemList* list = manager().addItemList(
        submenu, 100, [&selected](int i) { selected.push_back(i); }, [&recent] { return recent; });

    openTopMenu(Window::WindowMenuManager::File);
    QList<QAction*> items = submenu.menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdWString(), L"&1 a.plp2");
    EXPECT_EQ(items[2]->text().toStdWString(), L"&3 c.plp2");
    // The visible numbers start at 1 but the index starts at 0: "&2 b.plp2" reports 1.
    items[1]->trigger();
    EXPECT_EQ(selected, std::vector<int>{1});

    recent.clear();
    // Opening Edit is enough to refresh a list that sits under File.
    openTopMenu(Window::WindowMenuManager::Edit);
    EXPECT_TRUE(submenu.menu()->actions().isEmpty());

    recent = {L"x", L"y"};
    // Registering rebuilds the list from recent at once and drops the "&1 " prefixes. From then on
    // the entries are fixed, so their shortcuts keep pointing at the same titles: setting recent
    // to one entry below still leaves two items.
    list->registerShortcuts(manager().topMenu(Window::WindowMenuManager::File).title);
    EXPECT_TRUE(list->isFrozen());
    ASSERT_EQ(submenu.menu()->actions().size(), 2);
    EXPECT_EQ(submenu.menu()->actions()[0]->text().toStdWString(), L"x");
    recent = {L"z"};
    openTopMenu(Window::WindowMenuManager::File);
    EXPECT_EQ(submenu.menu()->actions().size(), 2);
    ASSERT_EQ(shortcuts.instance()->shortcuts().size(), 2u);
    // The registered name is the given title, a colon and the entry's text.
    EXPECT_EQ(shortcuts.instance()->shortcuts()[1]->name, L"ファイル:y");
}

TEST_F(MenuBarTest, ShortcutTextIsReplacedOrRemoved)
{
    Window::MenuItem item = manager().insertItem(Window::WindowMenuManager::Edit, L"undo", {});
    Window::WindowMenu::setShortcutText(item.menu, item.id, L"Ctrl+Z");
    EXPECT_EQ(Window::WindowMenu::getItemText(item.menu, item.id), L"undo\tCtrl+Z");
    Window::WindowMenu::setShortcutText(item.menu, item.id, L"F1");
    EXPECT_EQ(Window::WindowMenu::getItemText(item.menu, item.id), L"undo\tF1");
    // An empty key name removes the tab as well, leaving the bare title.
    Window::WindowMenu::setShortcutText(item.menu, item.id, L"");
    EXPECT_EQ(Window::WindowMenu::getItemText(item.menu, item.id), L"undo");
}

TEST_F(MenuBarTest, RebuildDropsMenuShortcutsAndBuildsTheMenusAgain)
{
    int builds = 0;
    int runs = 0;
    // The builder is kept and run again: once by buildMenus and once by rebuild, hence two builds.
    manager().addBuilder([&](Window::WindowMenuManager& bar) {
        ++builds;
        Window::MenuItem item = bar.insertItem(Window::WindowMenuManager::File, L"save", [&runs] { ++runs; });
        item.setShortcut(0x4053);
        item.setEnabledCondition([] { return false; });
    });
    // The null menu and the id 0 mark a shortcut that belongs to no menu item, so rebuild leaves
    // it alone.
    shortcuts.instance()->addShortcut(L"own", 0x70, [] {}, nullptr, 0);
    manager().buildMenus();
    // The id is copied out because rebuild drops this shortcut, after which a pointer to it could
    // not be used.
    const int firstId = shortcuts.instance()->findShortcut(0x4053)->commandId;

    manager().rebuild();
    EXPECT_EQ(builds, 2);
    QMenu* file = manager().topMenu(Window::WindowMenuManager::File).menu.menu();
    // A single item shows that rebuild emptied the menu first; otherwise "save" would appear
    // twice.
    ASSERT_EQ(file->actions().size(), 1);
    // Shortcuts without a menu item stay; the menu's come back with new ids.
    ASSERT_EQ(shortcuts.instance()->shortcuts().size(), 2u);
    EXPECT_EQ(shortcuts.instance()->shortcuts()[0]->name, L"own");
    Window::Shortcut* save = shortcuts.instance()->findShortcut(0x4053);
    ASSERT_NE(save, nullptr);
    EXPECT_GT(save->commandId, firstId);
    // A shortcut runs its item's command even when the item is greyed.
    EXPECT_TRUE(shortcuts.instance()->dispatch(0x53, Window::KeyCode::ctrl));
    EXPECT_EQ(runs, 1);
}

} // namespace

namespace {

// While the input is locked (an export writes its file), the five top
// menus are greyed: a click on a title or the keyboard opens none of them,
// and unlocking makes them open again.
TEST_F(MenuBarTest, GreyedTopMenusOpenNeitherByClickNorByKeyboard)
{
    int runs = 0;
    manager().insertItem(Window::WindowMenuManager::File, L"item", [&runs] { ++runs; });
    QMenuBar* menuBar = manager().menuBar();
    menuBar->resize(400, 30);
    menuBar->show();
    // The bar must be on screen and laid out before actionGeometry can give a place to click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menuBar, ::Test::hungWaitMilliseconds));
    QAction* file = manager().topMenu(Window::WindowMenuManager::File).menu.menu()->menuAction();
    const QPoint title = menuBar->actionGeometry(file).center();

    manager().setTopMenusEnabled(false);
    for (QAction* top : menuBar->actions())
        EXPECT_FALSE(top->isEnabled());
    QTest::mouseClick(menuBar, Qt::LeftButton, {}, title);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Alt moves the keyboard to the menu bar and Return would then open the selected title.
    QTest::keyClick(menuBar, Qt::Key_Alt);
    QTest::keyClick(menuBar, Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A failed EXPECT does not end the test, so a popup that did open is closed here and does not
    // stay in the way of the steps below.
    if (QWidget* open = QApplication::activePopupWidget())
        open->close();
    EXPECT_EQ(runs, 0);

    manager().setTopMenusEnabled(true);
    bool opened = false;
    ::Test::whenPopupOpens([&opened](QWidget* popup) {
        opened = true;
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(menuBar, Qt::LeftButton, {}, title);
    // The popup handler may run only after the click has returned, so the test waits for the flag.
    EXPECT_TRUE(::Test::waitUntil([&opened] { return opened; }));
    menuBar->hide();
}

} // namespace
