/*
 * Fills a menu from the effect registry, nesting entries by their labels and giving each one a
 * command that creates its object.
 */
#include "component/ObjectCreateMenu.h"

#include "effect/EffectMenuDefine.h"
#include "effect/EffectService.h"
#include "window/Menu.h"

#include <map>
#include <memory>
#include <string>

namespace Component {

void fillObjectCreateMenu(Window::BaseMenu& menu, int32_t layer, int32_t frame, ObjectMenuKind kind)
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return;
    // One submenu per label path, made when its first entry comes.
    std::map<std::wstring, std::unique_ptr<Window::BaseMenu>> groups;
    for (Effect::EffectMenuDefine* entry : registry->getEffectMenuList(kind, 0, 0)) {
        if (entry->hide)
            continue;
        Window::BaseMenu* parent = &menu;
        const std::wstring label = entry->getLabel();
        std::wstring path;
        size_t begin = 0;
        // Takes the label part by part: "a\b" makes or reuses the submenus keyed "\a" and "\a\b".
        // The whole path is the key, so equal names under different parents stay apart. Empty
        // parts are skipped, and an empty label leaves the entry in the top menu.
        for (size_t split = label.find(L'\\'); !label.empty(); split = label.find(L'\\', begin)) {
            const std::wstring part = label.substr(begin, split == std::wstring::npos ? std::wstring::npos : split - begin);
            if (!part.empty()) {
                path += L'\\' + part;
                auto& group = groups[path];
                if (!group)
                    group = std::make_unique<Window::BaseMenu>(*parent, part);
                parent = group.get();
            }
            if (split == std::wstring::npos)
                break;
            begin = split + 1;
        }
        const bool asFilterObject = kind == ObjectMenuFilterObject;
        // The command holds the entry by pointer, so the entry has to outlive the menu.
        parent->insertItem(entry->getDisplayName(),
                           [entry, layer, frame, asFilterObject] { entry->createObject(layer, frame, asFilterObject); });
    }
}

} // namespace Component
