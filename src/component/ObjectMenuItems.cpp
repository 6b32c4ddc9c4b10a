/*
 * Puts the clipboard and group commands for objects into popup menus, with one item list serving
 * both a Qt menu and a window menu. itemsInto hides the menu kind behind an AddItem function, and
 * clipboardItems and groupItems add their entries through it. Whether an entry is enabled is
 * decided while the menu is filled, but its action builds a new EditCommand when it runs.
 */
#include "component/ObjectMenuItems.h"

#include "component/PanelSupport.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "window/Menu.h"

#include <QMenu>

#include <algorithm>
#include <functional>

namespace Component {

namespace {

// Appends one item: its text, what it does and whether it can act.
using AddItem = std::function<void(const wchar_t* text, std::function<void()> action, bool enabled)>;

AddItem itemsInto(QMenu& menu)
{
    // The returned function refers to the menu and must not outlive it; the callers below use it
    // up within one call.
    return [&menu](const wchar_t* text, std::function<void()> action, bool enabled) {
        addMenuItem(menu, text, std::move(action), enabled);
    };
}

AddItem itemsInto(const Window::BaseMenu& menu)
{
    return [&menu](const wchar_t* text, std::function<void()> action, bool enabled) {
        menu.insertItem(text, std::move(action)).setEnabled(enabled);
    };
}

void clipboardItems(const AddItem& add, Edit::EditService& edit)
{
    const bool targets = !Edit::EditCommand(edit).getTargets().empty();
    // The actions run after this function has returned, so they copy a pointer; the service has to
    // outlive the menu.
    Edit::EditService* service = &edit;
    add(L"切り取り", [service] { Edit::EditCommand(*service).cutObject(false); }, targets);
    add(L"コピー", [service] { Edit::EditCommand(*service).copyObject(); }, targets);
    add(L"貼り付け", [service] { Edit::EditCommand(*service).pasteObject(); }, !edit.objectClipboard.empty());
    add(L"削除", [service] { Edit::EditCommand(*service).deleteObject(); }, targets);
    add(L"複製", [service] { Edit::EditCommand(*service).duplicateObject(); }, targets);
}

void groupItems(const AddItem& add, Edit::EditService& edit)
{
    const Edit::ScenePtr& scene = edit.currentScene();
    const bool canGroup = scene && scene->selection.objects.size() >= 2;
    const std::vector<Edit::ObjectPtr> targets = Edit::EditCommand(edit).getTargets();
    // all_of is true for an empty range, so the empty check keeps ungroup disabled when there are
    // no targets.
    const bool canUngroup = !targets.empty() && std::all_of(targets.begin(), targets.end(), [](const auto& object) {
        return object->group() != nullptr;
    });
    Edit::EditService* service = &edit;
    add(L"グループ化", [service] { Edit::EditCommand(*service).setGroup(); }, canGroup);
    add(L"グループ解除", [service] { Edit::EditCommand(*service).clearGroup(); }, canUngroup);
}

} // namespace

void addClipboardMenuItems(QMenu& menu, Edit::EditService& edit)
{
    clipboardItems(itemsInto(menu), edit);
}

void addClipboardMenuItems(const Window::BaseMenu& menu, Edit::EditService& edit)
{
    clipboardItems(itemsInto(menu), edit);
}

void addGroupMenuItems(QMenu& menu, Edit::EditService& edit)
{
    groupItems(itemsInto(menu), edit);
}

void addGroupMenuItems(const Window::BaseMenu& menu, Edit::EditService& edit)
{
    groupItems(itemsInto(menu), edit);
}

} // namespace Component
