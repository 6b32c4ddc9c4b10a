/*
 * Builds the program's menu bar and keeps its entries in step with the program's state. Registered
 * builders fill the top menus, and each command gets an id under which its action, conditions and
 * shortcut are found. When a menu is about to show, the stored conditions are evaluated and the
 * item lists refilled, so callers register functions instead of pushing changes. A rebuild first
 * drops the items and all that refers to them, then runs the builders again.
 */
#include "window/WindowMenu.h"

#include "system/Exception.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"
#include "window/Shortcut.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace Window {

namespace {

// Longest label of a numbered list item, as a 260-character buffer holds.
constexpr size_t maxItemLabelLength = 259;

// Indexed by the top menu's number. These are the untranslated titles; they are translated at each
// use, so a rebuild picks up another language.
const std::array<const wchar_t*, WindowMenuManager::TopCount> topTitles = {
    L"ファイル", L"編集", L"表示", L"設定", L"その他",
};

std::wstring titleText(const std::wstring& title)
{
    return Translate::translateString(title);
}

// A menu of the bar closed with Escape leaves the bar holding the keyboard
// for menu navigation, where the editor's keys (Ctrl+Z and every other
// shortcut) would reach nothing. The keyboard goes back at once to the
// widget that had it before the menu opened.
void keepKeyboardOffBar(QMenuBar* bar)
{
    // Shared between calls of the handler to remember the last widget outside the menus. The
    // QPointer turns null if that widget is deleted, and then no focus is given back.
    auto before = std::make_shared<QPointer<QWidget>>();
    QObject::connect(qApp, &QApplication::focusChanged, bar, [bar, before](QWidget*, QWidget* now) {
        if (!now)
            return;
        if (now != bar) {
            // Focus inside a menu or the active popup is not remembered, or the keyboard would be
            // returned to something about to close.
            if (now->window() != QApplication::activePopupWidget() && !qobject_cast<QMenu*>(now->window()))
                *before = now;
            return;
        }
        QPointer<QWidget> back = *before;
        // Queued: the bar finishes taking the keyboard before it gives it up.
        QMetaObject::invokeMethod(
            bar,
            [bar, back] {
                // Checked again when the queued call runs: by then the bar may have lost the
                // keyboard, or an open popup may still need it.
                if (bar->hasFocus() && !QApplication::activePopupWidget() && back && back->isEnabled())
                    back->setFocus(Qt::MenuBarFocusReason);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

namespace WindowMenu {

std::wstring getItemText(QMenu* menu, int id)
{
    QAction* action = findMenuAction(menu, id);
    return action ? action->text().toStdWString() : std::wstring();
}

// Qt shows what follows a tab in a menu text as the shortcut column. "Save\tCtrl+S" given "Ctrl+W"
// becomes "Save\tCtrl+W"; an empty key name leaves "Save".
void setShortcutText(QMenu* menu, int id, const std::wstring& keyName)
{
    QAction* action = findMenuAction(menu, id);
    if (!action)
        return;
    std::wstring text = action->text().toStdWString();
    const size_t tab = text.find(L'\t');
    if (tab != std::wstring::npos)
        text.resize(tab);
    if (!keyName.empty())
        text += L'\t' + keyName;
    action->setText(QString::fromStdWString(text));
}

void setItemText(QMenu* menu, int id, const std::wstring& newText)
{
    QAction* action = findMenuAction(menu, id);
    if (!action)
        return;
    // The part from the tab on is the shortcut and survives the change: "Undo\tCtrl+Z" renamed to
    // "Redo" becomes "Redo\tCtrl+Z".
    const std::wstring text = action->text().toStdWString();
    const size_t tab = text.find(L'\t');
    const std::wstring tail = tab == std::wstring::npos ? std::wstring() : text.substr(tab);
    action->setText(QString::fromStdWString(newText + tail));
}

void ItemList::updateItemList(bool numbered)
{
    if (frozen_ || !menu_)
        return;
    menu_->clear();
    std::vector<std::wstring> items = items_ ? items_() : std::vector<std::wstring>();
    // Ids past the reserved range belong to other commands.
    if (items.size() > static_cast<size_t>(count_))
        items.resize(static_cast<size_t>(count_));
    WindowMenuManager* root = WindowMenuManager::instance();
    for (size_t i = 0; i < items.size(); ++i) {
        // The ampersand makes the first digit of the number the item's access key. The number
        // counts towards the length limit below.
        std::wstring label = numbered ? L"&" + std::to_wstring(i + 1) + L" " + items[i] : items[i];
        if (label.size() > maxItemLabelLength)
            label.resize(maxItemLabelLength);
        QAction* action = menu_->addAction(QString::fromStdWString(label));
        // Ids follow the position in the list: with a first id of 40 the third item gets 42, which
        // addItemList bound to select(2). The id is also kept as the action's data, where
        // registerShortcuts reads it.
        const int id = firstId_ + static_cast<int>(i);
        action->setData(id);
        // The action is its own connection context, so the connection goes when the next refill
        // clears the menu.
        if (root)
            QObject::connect(action, &QAction::triggered, action, [root, id] { root->runCommand(id); });
    }
    // An empty list is greyed: a submenu with nothing to show that the
    // pointer tries to open stays its menu's open child without ever
    // showing, and the entry would not open again once the list fills. The
    // menu itself is disabled so that enabling the bar again after a modal
    // dialog leaves it so.
    menu_->setEnabled(!items.empty());
}

void ItemList::registerShortcuts(const std::wstring& topMenuTitle)
{
    // Filled without numbers, because the labels become part of the shortcut names. Freezing comes
    // after the fill, as a frozen list ignores updates; from then on applyConditions can no longer
    // replace these actions with numbered ones.
    updateItemList(false);
    frozen_ = true;
    ShortcutManager* shortcuts = ShortcutManager::instance();
    if (!shortcuts || !menu_)
        return;
    const std::wstring prefix = titleText(topMenuTitle) + L":";
    for (QAction* action : menu_->actions()) {
        if (!action->data().isValid())
            continue;
        shortcuts->addShortcut(prefix + action->text().toStdWString(), 0, {}, menu_, action->data().toInt());
    }
}

} // namespace WindowMenu

void MenuItem::setEnabledCondition(std::function<bool()> predicate) const
{
    if (auto* manager = WindowMenuManager::instance())
        manager->setEnabledCondition(id, std::move(predicate));
}

void MenuItem::setCheckedCondition(std::function<bool()> predicate) const
{
    if (auto* manager = WindowMenuManager::instance())
        manager->setCheckedCondition(id, std::move(predicate));
}

void MenuItem::setTextCondition(std::function<std::wstring()> text) const
{
    if (auto* manager = WindowMenuManager::instance())
        manager->setTextCondition(id, std::move(text));
}

std::wstring MenuItem::getShortcutName() const
{
    // Uses the item's text as it is now, including a shortcut after a tab, so the name should be
    // taken before a key is written there.
    return titleText(title) + L":" + WindowMenu::getItemText(menu, id);
}

void MenuItem::setShortcut(int defaultCode) const
{
    if (auto* shortcuts = ShortcutManager::instance())
        shortcuts->addShortcut(getShortcutName(), defaultCode, {}, menu, id);
}

WindowMenuManager::WindowMenuManager() : RootMenu(true)
{
    bar_ = new QMenuBar();
    bar_->setObjectName("MenuBar");
    barGuard_ = bar_;
    keepKeyboardOffBar(bar_);
    for (int index = 0; index < TopCount; ++index) {
        auto* menu = new QMenu(QString::fromStdWString(titleText(topTitles[index])), bar_);
        bar_->addMenu(menu);
        // Connected once per top menu; the menus themselves outlive a rebuild, which removes just
        // their items.
        menuCreated(menu);
        topMenus_[static_cast<size_t>(index)] = TopMenu{BaseMenu(this, menu), topTitles[index], index};
    }
}

WindowMenuManager::~WindowMenuManager()
{
    itemLists_.clear();
    enabled_.clear();
    checked_.clear();
    texts_.clear();
    // The window owns the bar once attached; it may already be gone.
    if (barGuard_ && !window_)
        delete bar_;
}

WindowMenuManager* WindowMenuManager::instance()
{
    return System::Singleton<WindowMenuManager>::instance();
}

void WindowMenuManager::setWindowMenu(QMainWindow* window)
{
    window_ = window;
    if (window)
        window->setMenuBar(bar_);
}

void WindowMenuManager::menuCreated(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { applyConditions(); });
}

MenuItem WindowMenuManager::insertItem(int topIndex, const std::wstring& text, std::function<void()> action)
{
    TopMenu& top = topMenu(topIndex);
    MenuItem item = top.menu.insertItem(text, std::move(action));
    // The untranslated title travels with the item, so that getShortcutName can put the menu's
    // name in front of the item's.
    item.title = top.title;
    return item;
}

void WindowMenuManager::setEnabledCondition(int id, std::function<bool()> predicate)
{
    // An empty function is dropped here because applyConditions calls the stored ones without
    // testing them.
    if (predicate)
        enabled_.emplace(id, std::move(predicate));
}

void WindowMenuManager::setCheckedCondition(int id, std::function<bool()> predicate)
{
    if (predicate)
        checked_.emplace(id, std::move(predicate));
}

void WindowMenuManager::setTextCondition(int id, std::function<std::wstring()> text)
{
    if (text)
        texts_.emplace(id, std::move(text));
}

WindowMenu::ItemList* WindowMenuManager::addItemList(const BaseMenu& submenu, int count,
                                                     std::function<void(int)> select,
                                                     WindowMenu::ItemList::ItemsFunction items)
{
    int firstId = 0;
    // One command is registered for each possible row up front, so rows can come and go on refill
    // without new registrations. The list relies on these ids being consecutive, as it works them
    // out from the first.
    for (int i = 0; i < count; ++i) {
        const int id = registerCommand([select, i] {
            if (select)
                select(i);
        });
        if (i == 0)
            firstId = id;
    }
    // No command was registered to take an id from, so the next free one stands in; a list with
    // count 0 shows no rows and uses none.
    if (count == 0)
        firstId = firstCommandId + static_cast<int>(commands_.size());
    // The manager owns the list. The returned pointer is valid until rebuild or the destructor
    // clears the lists.
    itemLists_.push_back(std::make_unique<WindowMenu::ItemList>(submenu.menu(), firstId, count, std::move(items)));
    return itemLists_.back().get();
}

void WindowMenuManager::applyConditions()
{
    // All conditions of the whole bar are evaluated whichever menu opens, so the functions should
    // be quick. Ids without an action in the bar are passed over.
    for (const auto& [id, predicate] : enabled_) {
        if (QAction* action = findMenuAction(bar_, id))
            action->setEnabled(predicate());
    }
    for (const auto& [id, predicate] : checked_) {
        if (QAction* action = findMenuAction(bar_, id)) {
            action->setCheckable(true);
            action->setChecked(predicate());
        }
    }
    for (const auto& [id, text] : texts_) {
        // setItemText works within one menu, so the top menu holding the id is looked for first,
        // and the search ends there.
        for (const TopMenu& top : topMenus_) {
            if (findMenuAction(top.menu.menu(), id)) {
                WindowMenu::setItemText(top.menu.menu(), id, text());
                break;
            }
        }
    }
    for (const auto& list : itemLists_)
        list->updateItemList(true);
}

void WindowMenuManager::deleteMenuItems()
{
    for (TopMenu& top : topMenus_) {
        QMenu* menu = top.menu.menu();
        // Submenus go with their items.
        const QList<QAction*> items = menu->actions();
        // Runs over a copy of the action list, since removing an action changes the menu's own.
        for (QAction* action : items) {
            // Read before anything is deleted. A submenu owns the action that opens it, so
            // deleting the submenu removes both; deleting the action as well would free it twice.
            // What has another parent is taken out of the menu but left alive.
            QMenu* submenu = action->menu();
            menu->removeAction(action);
            if (submenu && submenu->parent() == menu)
                delete submenu;
            else if (action->parent() == menu)
                delete action;
        }
    }
}

void WindowMenuManager::updateTitle(int index)
{
    TopMenu& top = topMenu(index);
    top.menu.menu()->setTitle(QString::fromStdWString(titleText(top.title)));
}

void WindowMenuManager::buildMenus()
{
    for (const Builder& builder : builders_)
        builder(*this);
}

void WindowMenuManager::rebuild()
{
    deleteMenuItems();
    // Shortcuts that belong to a menu go, as the builders register them again; those without one
    // stay. The test compares the pointer with null and does not follow it, which matters because
    // submenus are already deleted here.
    if (ShortcutManager* shortcuts = ShortcutManager::instance())
        shortcuts->removeIf([](const Shortcut& shortcut) { return shortcut.menu != nullptr; });
    // Conditions and lists refer to the items just removed, so they are cleared before the
    // builders add new ones. Pointers to item lists obtained earlier end here.
    enabled_.clear();
    checked_.clear();
    texts_.clear();
    itemLists_.clear();
    for (int index = 0; index < TopCount; ++index)
        updateTitle(index);
    buildMenus();
    if (relayout_)
        relayout_();
}

void WindowMenuManager::setTopMenusEnabled(bool enabled)
{
    // A greyed title opens no menu, by click or by keyboard.
    for (TopMenu& top : topMenus_)
        top.menu.menu()->menuAction()->setEnabled(enabled);
    // The guard is tested because the window that owns the bar may already have deleted it.
    if (barGuard_)
        barGuard_->update();
}

} // namespace Window
