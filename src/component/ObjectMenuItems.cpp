#include "component/ObjectMenuItems.h"

#include "component/PanelSupport.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"

#include <QMenu>

#include <algorithm>

namespace Component {

void addClipboardMenuItems(QMenu& menu, Edit::EditService& edit)
{
    const bool targets = !Edit::EditCommand(edit).getTargets().empty();
    Edit::EditService* service = &edit;
    addMenuItem(menu, L"切り取り", [service] { Edit::EditCommand(*service).cutObject(false); }, targets);
    addMenuItem(menu, L"コピー", [service] { Edit::EditCommand(*service).copyObject(); }, targets);
    addMenuItem(menu, L"貼り付け", [service] { Edit::EditCommand(*service).pasteObject(); },
                !edit.objectClipboard.empty());
    addMenuItem(menu, L"削除", [service] { Edit::EditCommand(*service).deleteObject(); }, targets);
    addMenuItem(menu, L"複製", [service] { Edit::EditCommand(*service).duplicateObject(); }, targets);
}

void addGroupMenuItems(QMenu& menu, Edit::EditService& edit)
{
    const Edit::ScenePtr& scene = edit.currentScene();
    const bool canGroup = scene && scene->selection.objects.size() >= 2;
    const std::vector<Edit::ObjectPtr> targets = Edit::EditCommand(edit).getTargets();
    const bool canUngroup = !targets.empty() && std::all_of(targets.begin(), targets.end(), [](const auto& object) {
        return object->group() != nullptr;
    });
    Edit::EditService* service = &edit;
    addMenuItem(menu, L"グループ化", [service] { Edit::EditCommand(*service).setGroup(); }, canGroup);
    addMenuItem(menu, L"グループ解除", [service] { Edit::EditCommand(*service).clearGroup(); }, canUngroup);
}

} // namespace Component
