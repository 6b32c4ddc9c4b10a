#pragma once

#include "window/Menu.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QMainWindow;
class QMenuBar;

namespace Window {

// Item texts of the menu bar keep a key name after a tab.
namespace WindowMenu {

// One dynamic list filling a whole submenu (recent projects, backups,
// plug-in commands): its items are made again from the items function each
// time a menu of the bar opens, unless the list was frozen by giving its
// items shortcuts.
class ItemList {
public:
    using ItemsFunction = std::function<std::vector<std::wstring>()>;

    ItemList(QMenu* menu, int firstId, int count, ItemsFunction items)
        : menu_(menu), firstId_(firstId), count_(count), items_(std::move(items))
    {}

    // Empties the submenu and fills it again; numbered items read
    // "&<n> <text>" (n from 1, the access key).
    void updateItemList(bool numbered);
    // Fills the list once without numbers, freezes it, and gives every item a
    // shortcut (no default key) named by the top menu's title and its text.
    void registerShortcuts(const std::wstring& topMenuTitle);

    bool isFrozen() const { return frozen_; }
    int firstId() const { return firstId_; }
    QMenu* menu() const { return menu_; }

private:
    QPointer<QMenu> menu_;
    int firstId_;
    int count_;
    ItemsFunction items_;
    bool frozen_ = false;
};

// The item's text, a tab and the key name (no tab part when the name is
// empty).
void setShortcutText(QMenu* menu, int id, const std::wstring& keyName);
// Replaces the text before the tab, keeping the key name.
void setItemText(QMenu* menu, int id, const std::wstring& text);
// The item's text as shown, key name included.
std::wstring getItemText(QMenu* menu, int id);

} // namespace WindowMenu

// The main window's menu bar with its five top menus, its command map
// (ids from 40000 for the life of the program), the conditions applied each
// time one of its menus opens, and the dynamic item lists. A language change
// empties the bar and lets the registered menu builders fill it again.
// One counted singleton, made before any menu is built. Main thread only.
class WindowMenuManager : public RootMenu {
public:
    enum TopIndex : int { File = 0, Edit = 1, Display = 2, Setting = 3, Etc = 4, TopCount = 5 };

    struct TopMenu {
        BaseMenu menu;
        std::wstring title;
        int index = 0;
    };

    using Builder = std::function<void(WindowMenuManager&)>;

    WindowMenuManager();
    ~WindowMenuManager() override;

    static WindowMenuManager* instance();

    // Attaches the bar to the window (the window then owns it).
    void setWindowMenu(QMainWindow* window);
    QMenuBar* menuBar() const { return bar_; }
    TopMenu& topMenu(int index) { return topMenus_[static_cast<size_t>(index)]; }
    MenuItem insertItem(int topIndex, const std::wstring& text, std::function<void()> action);

    void setEnabledCondition(int id, std::function<bool()> predicate);
    void setCheckedCondition(int id, std::function<bool()> predicate);
    void setTextCondition(int id, std::function<std::wstring()> text);
    WindowMenu::ItemList* addItemList(const BaseMenu& submenu, int count, std::function<void(int)> select,
                                      WindowMenu::ItemList::ItemsFunction items);
    // Every enabled, checked and text condition and every item list.
    void applyConditions();

    // Empties the five top menus.
    void deleteMenuItems();
    void updateTitle(int index);
    // The menus that fill the bar, in order (File, Edit, Display, Setting,
    // Etc); run by buildMenus at start-up and after a language change.
    void addBuilder(Builder builder) { builders_.push_back(std::move(builder)); }
    void buildMenus();
    // The language change: empties the bar, drops the menu shortcuts and
    // conditions, and builds the menus again under their new titles.
    void rebuild();
    // Lays the window out again after the bar changed.
    void setRelayout(std::function<void()> relayout) { relayout_ = std::move(relayout); }
    // Greys the five top menus while the input is locked (an export).
    void setTopMenusEnabled(bool enabled);

    void menuCreated(QMenu* menu) override;

private:
    QMenuBar* bar_ = nullptr;
    QPointer<QMenuBar> barGuard_;
    QMainWindow* window_ = nullptr;
    std::array<TopMenu, TopCount> topMenus_;
    std::unordered_map<int, std::function<bool()>> enabled_;
    std::unordered_map<int, std::function<bool()>> checked_;
    std::unordered_map<int, std::function<std::wstring()>> texts_;
    std::vector<std::unique_ptr<WindowMenu::ItemList>> itemLists_;
    std::vector<Builder> builders_;
    std::function<void()> relayout_;
};

} // namespace Window
