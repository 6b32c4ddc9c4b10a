#include "window/Menu.h"

#include "edit/TypedEdits.h"
#include "system/Exception.h"
#include "translate/TranslateService.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QString>

namespace Window {

namespace {

// The popup-menu state of the program (main thread only).
bool popupMenuActive = false;
QPoint popupMenuPoint;

// Sets the popup-menu flag for a scope, also when the command throws.
class PopupMenuActiveScope {
public:
    PopupMenuActiveScope() { popupMenuActive = true; }
    ~PopupMenuActiveScope() { popupMenuActive = false; }
};

QString menuText(const std::wstring& text)
{
    return QString::fromStdWString(Translate::translateString(text));
}

// While a popup menu is tracked its own loop takes the keys: the releases
// it sees still count for the held-key state the windows keep, so that a
// key let go inside the menu is not taken for held afterwards.
class MenuKeyReleases : public QObject {
public:
    MenuKeyReleases() { qApp->installEventFilter(this); }
    ~MenuKeyReleases() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && qobject_cast<QMenu*>(watched)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                VirtualKey::noteKey(VirtualKey::fromQtKey(key->key(), key->modifiers()), false);
        }
        return false;
    }
};

// A control waiting for a key release may have lost that release to the
// menu: it is told now when its key is no longer held (or, waiting for the
// focus to go, when no object has the focus any more). The keyboard state
// is the one of the last input the menu handled, not the one of the click
// that opened it.
void settleKeyUpWaiter()
{
    WindowMouseService* mouse = WindowMouseService::instance();
    if (!mouse)
        return;
    const VirtualKey::EventModifiers afterMenu(QGuiApplication::keyboardModifiers());
    mouse->releaseStalePress();
}

} // namespace

bool isPopupMenuActive()
{
    return popupMenuActive;
}

QPoint getPopupMenuPoint()
{
    return popupMenuPoint;
}

QAction* findMenuAction(QWidget* menu, int id)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* found = findMenuAction(action->menu(), id))
                return found;
        } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

QAction* MenuItem::action() const
{
    return findMenuAction(menu, id);
}

void setRadioCheckLook(QAction* action)
{
    // An exclusive group is what draws the check as a bullet; with the
    // optional policy it never unchecks the item by itself.
    auto* group = new QActionGroup(action);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
    action->setCheckable(true);
}

void MenuItem::setRadioCheck() const
{
    if (QAction* item = action())
        setRadioCheckLook(item);
}

void MenuItem::setChecked(bool checked) const
{
    if (QAction* item = action()) {
        item->setCheckable(true);
        item->setChecked(checked);
    }
}

void MenuItem::setEnabled(bool enabled) const
{
    if (QAction* item = action())
        item->setEnabled(enabled);
}

BaseMenu::BaseMenu(const BaseMenu& parent, const std::wstring& title) : root_(parent.root_)
{
    if (!parent.menu_)
        throw System::Exception::message("Window::BaseMenu::BaseMenu", "InsertMenu failed.");
    menu_ = new QMenu(menuText(title), parent.menu_);
    parent.menu_->addMenu(menu_);
    root_->menuCreated(menu_);
}

int BaseMenu::registerCommand(std::function<void()> action) const
{
    return root_->addCommand(std::move(action));
}

MenuItem BaseMenu::insertItem(const std::wstring& text, std::function<void()> action) const
{
    const int id = registerCommand(std::move(action));
    if (!menu_)
        throw System::Exception::message("Window::BaseMenu::insertItem", "InsertMenu failed.");
    QAction* item = menu_->addAction(menuText(text));
    item->setData(id);
    if (root_->runsOnTrigger()) {
        RootMenu* root = root_;
        QObject::connect(item, &QAction::triggered, item, [root, id] { root->runCommand(id); });
    }
    return MenuItem{menu_, id, {}};
}

void BaseMenu::insertSeparator() const
{
    if (!menu_)
        throw System::Exception::message("Window::BaseMenu::insertSeparator", "InsertMenu failed.");
    menu_->addSeparator();
}

int BaseMenu::findSubMenuPosition(const BaseMenu& submenu) const
{
    if (!menu_ || !submenu.menu_)
        return -1;
    const QList<QAction*> items = menu_->actions();
    for (int position = 0; position < items.size(); ++position) {
        if (items[position]->menu() == submenu.menu_)
            return position;
    }
    return -1;
}

int RootMenu::addCommand(std::function<void()> action)
{
    // Ids are never reused while the root lives: the map only grows.
    const int id = firstCommandId + static_cast<int>(commands_.size());
    commands_.emplace(id, std::move(action));
    return id;
}

void RootMenu::runCommand(int id) const
{
    // A command acts on what was typed up to now, even while that still
    // waits for the edit lock (a menu opened over a field leaves it the
    // keyboard). The field's value is a step of its own, ended first as a
    // shortcut ends it: the command must not join the step it holds open.
    if (WindowMouseService* mouse = WindowMouseService::instance(); mouse && mouse->focusReceiver)
        mouse->focusReceiver->procCommitEdit();
    Edit::TypedEdits::settleCurrent();
    auto found = commands_.find(id);
    if (found != commands_.end() && found->second)
        found->second();
}

PopupMenu::PopupMenu() : RootMenu(false)
{
    menu_ = new QMenu();
}

PopupMenu::~PopupMenu()
{
    delete menu_;
}

bool PopupMenu::isEmpty() const
{
    return menu_->actions().isEmpty();
}

namespace {

// Opens the menu at the pointer with the popup-menu state set; the items
// that run on trigger run inside. Returns the chosen item, or null.
QAction* execAtPointer(QMenu& menu)
{
    popupMenuPoint = QCursor::pos();
    // A menu without items shows nothing, yet would hold the pointer and
    // the keys until a click somewhere ended it, and that click would be
    // lost: it closes at once instead.
    if (menu.actions().isEmpty())
        return nullptr;
    WindowMouseService* mouse = WindowMouseService::instance();
    // The menu takes the mouse: a press that opened it ends now, since
    // its release goes to the menu.
    if (mouse)
        mouse->cancelMode();
    PopupMenuActiveScope active;
    MenuKeyReleases keyReleases;
    return menu.exec(popupMenuPoint);
}

} // namespace

QAction* trackPopupMenu(QMenu& menu)
{
    QAction* chosen = execAtPointer(menu);
    // A key a control waits for may have been released over the menu.
    settleKeyUpWaiter();
    return chosen;
}

void PopupMenu::show(std::function<void()> closeCallback)
{
    QAction* chosen = execAtPointer(*menu_);
    if (closeCallback)
        closeCallback();
    if (chosen && chosen->data().isValid()) {
        const int id = chosen->data().toInt();
        PopupMenuActiveScope active;
        runCommand(id);
    }
    // A key a control waits for may have been released over the menu.
    settleKeyUpWaiter();
    closeCallback = nullptr;
}

} // namespace Window
