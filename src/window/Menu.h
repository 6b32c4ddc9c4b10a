#pragma once

#include <QPoint>

#include <functional>
#include <string>
#include <unordered_map>

class QAction;
class QMenu;
class QWidget;

namespace Window {

class RootMenu;

// The handle of one command item: the menu that holds it, its command id and,
// for items of the menu bar, the title of its top menu (shortcut names).
struct MenuItem {
    QMenu* menu = nullptr;
    int id = 0;
    std::wstring title;

    // The item's check mark is drawn as a bullet.
    void setRadioCheck() const;
    void setChecked(bool checked) const;
    void setEnabled(bool enabled) const;
    QAction* action() const;

    // Items of the menu bar: conditions evaluated each time a menu of the
    // bar opens (the first registered for an id is kept), and a shortcut
    // that runs the item's command by id.
    void setEnabledCondition(std::function<bool()> predicate) const;
    void setCheckedCondition(std::function<bool()> predicate) const;
    void setTextCondition(std::function<std::wstring()> text) const;
    void setShortcut(int defaultCode) const;
    // The top menu's title, a colon and the item's text as the menu shows it.
    std::wstring getShortcutName() const;
};

// A menu of some root: commands made through it are stored in the root's
// command map under ids from 40000, in order of registration. A plain
// value; a submenu made through it belongs to its parent menu.
class BaseMenu {
public:
    // An empty submenu appended at the end of `parent` under the title (the
    // title through the Menu table while a language is active).
    BaseMenu(const BaseMenu& parent, const std::wstring& title);
    BaseMenu() = default;
    BaseMenu(RootMenu* root, QMenu* menu) : root_(root), menu_(menu) {}

    // Registers the action and appends a string item with its id.
    MenuItem insertItem(const std::wstring& text, std::function<void()> action) const;
    // Stores the action under the next id without appending any item.
    int registerCommand(std::function<void()> action) const;
    void insertSeparator() const;
    // The position of the item whose submenu is `submenu`, -1 when none.
    int findSubMenuPosition(const BaseMenu& submenu) const;

    RootMenu* root() const { return root_; }
    QMenu* menu() const { return menu_; }

protected:
    RootMenu* root_ = nullptr;
    QMenu* menu_ = nullptr;
};

// A root of menus: the command map shared by all its submenus. Roots whose
// items run their command when triggered (the menu bar) say so with
// `runOnTrigger`; a popup menu runs the chosen command itself after tracking.
class RootMenu : public BaseMenu {
public:
    static constexpr int firstCommandId = 40000;

    explicit RootMenu(bool runOnTrigger) : BaseMenu(this, nullptr), runOnTrigger_(runOnTrigger) {}
    RootMenu(const RootMenu&) = delete;
    RootMenu& operator=(const RootMenu&) = delete;

    // Calls the action stored under the id; nothing for an unknown id or an
    // empty action.
    void runCommand(int id) const;
    int addCommand(std::function<void()> action);
    bool runsOnTrigger() const { return runOnTrigger_; }
    // Called for every item made under this root (the menu bar applies its
    // conditions when its menus open).
    virtual void menuCreated(QMenu* menu) {}

    virtual ~RootMenu() = default;

protected:
    std::unordered_map<int, std::function<void()>> commands_;

private:
    bool runOnTrigger_;
};

// A context menu: built, shown at the pointer, runs the chosen command and
// is destroyed, all inside one handler.
class PopupMenu : public RootMenu {
public:
    PopupMenu();
    ~PopupMenu();

    // Tracks the menu at the pointer; the close callback runs when tracking
    // ends, then the chosen command (with the popup-menu flag set).
    void show(std::function<void()> closeCallback = {});
    bool isEmpty() const;
};

// Set while a popup menu is tracked and while its chosen command runs;
// dialogs opened then are placed at the point where the menu opened.
bool isPopupMenuActive();
QPoint getPopupMenuPoint();

// Tracks a context menu built as a plain menu (items that run their command
// when triggered) the way a popup menu is tracked: at the pointer, with the
// popup-menu point and flag set while it is open and its command runs, so
// a dialog the command opens is placed where the menu opened. Returns the
// chosen item, or null.
QAction* trackPopupMenu(QMenu& menu);

// Draws the action's check mark as a bullet (and makes it checkable).
void setRadioCheckLook(QAction* action);

// The item with the id inside the menu or any of its submenus, or null.
QAction* findMenuAction(QWidget* menu, int id);

} // namespace Window
