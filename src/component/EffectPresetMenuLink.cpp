/*
 * Turns a preset list into a popup whose grouped entries share sub-menus, and hands the pick back
 * as an index into that list. The preset dialog is only passed on to a callback.
 */
#include "component/EffectPresetMenuLink.h"

#include "component/EffectPopupMenus.h"
#include "window/Menu.h"

namespace Component {

int EffectPresetMenuLink::showPresetMenu(const Effect::PresetMenu& presets)
{
    Window::PopupMenu menu;
    LabelPathMap paths;
    // The groups come first, in order of first appearance.
    for (const std::wstring& group : presets.groups)
        getLabelSubMenu(group, menu, paths);
    // Stays -1 unless an entry's action runs before show() returns.
    int chosen = -1;
    const size_t count = presets.items.size();
    for (size_t i = 0; i < count; ++i) {
        const Effect::PresetMenu::Item& item = presets.items[i];
        // The separator goes into the popup itself, even when the last item belongs to a group.
        if (i + 1 == count && presets.separatorBeforeLast)
            menu.insertSeparator();
        Window::BaseMenu holder = getLabelSubMenu(item.group, menu, paths);
        const int index = static_cast<int>(i);
        holder.insertItem(item.label, [&chosen, index] { chosen = index; });
    }
    menu.show();
    return chosen;
}

bool EffectPresetMenuLink::openPresetDialog(const std::wstring& title, std::wstring& name, std::wstring& group,
                                            int& targetAll, Effect::EffectPresetTargetList& targets,
                                            const std::vector<std::wstring>& groupChoices)
{
    // Without a callback this gives false and leaves the in-out arguments as they were.
    return dialog && dialog(title, name, group, targetAll, targets, groupChoices);
}

} // namespace Component
