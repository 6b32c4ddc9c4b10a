#include "window/Menu.h"

#include "system/Exception.h"
#include "translate/TranslateService.h"
#include "window/WindowMouseService.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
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

void MenuItem::setRadioCheck() const
{
    QAction* item = action();
    if (!item)
        return;
    // An exclusive group is what draws the check as a bullet; with the
    // optional policy it never unchecks the item by itself.
    auto* group = new QActionGroup(item);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(item);
    item->setCheckable(true);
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

void PopupMenu::show(std::function<void()> closeCallback)
{
    popupMenuPoint = QCursor::pos();
    WindowMouseService* mouse = WindowMouseService::instance();
    // The menu takes the mouse: a press that opened it ends now, since
    // its release goes to the menu.
    if (mouse)
        mouse->cancelMode();
    QAction* chosen = nullptr;
    {
        PopupMenuActiveScope active;
        chosen = menu_->exec(popupMenuPoint);
    }
    if (closeCallback)
        closeCallback();
    if (chosen && chosen->data().isValid()) {
        const int id = chosen->data().toInt();
        PopupMenuActiveScope active;
        runCommand(id);
    }
    // A key a control waits for may have been released over the menu.
    if (auto* service = WindowMouseService::instance())
        service->releaseStalePress();
}

} // namespace Window
