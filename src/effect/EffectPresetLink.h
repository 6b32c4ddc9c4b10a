#pragma once

#include <string>
#include <vector>

#include "effect/EffectPresetTargetList.h"

namespace Effect {

// The preset popup menu as the window side builds it.
struct PresetMenu {
    struct Item {
        std::wstring label;
        // The sub-menu path ("" for the menu itself), split at "\" into
        // nested sub-menus.
        std::wstring group;
    };
    // Sub-menus made before any item, in order of first appearance.
    std::vector<std::wstring> groups;
    // The preset items in list order, then the item that creates a preset.
    std::vector<Item> items;
    // Whether a separator stands before the last item.
    bool separatorBeforeLast = false;
};

// What the presets need of the windows: the popup menu and the preset
// dialog live in the window libraries, which register their implementation
// at start-up and clear it when they go. Without one no menu or dialog can
// be shown: menus choose nothing and dialogs end as if cancelled.
class EffectPresetLink {
public:
    virtual ~EffectPresetLink() = default;
    // Shows the menu at the mouse cursor; the index of the chosen item in
    // `menu.items`, or -1 when nothing was chosen.
    virtual int showPresetMenu(const PresetMenu& menu) = 0;
    // The modal preset dialog: a name field, a group choice (the choices
    // given, any text allowed), the target range (0 "self", 1 "all") and a
    // check box per target item. True on OK, with the fields updated; the
    // item selections are edited in place either way.
    virtual bool openPresetDialog(const std::wstring& title, std::wstring& name, std::wstring& group,
                                  int& targetAll, EffectPresetTargetList& targets,
                                  const std::vector<std::wstring>& groupChoices) = 0;
};

void setEffectPresetLink(EffectPresetLink* link);
EffectPresetLink* getEffectPresetLink();

// The error box and the yes/no question of the editing commands' dialogs;
// without them errors are posted to the main window (or logged) and
// questions are answered no.
void showEffectError(const std::wstring& text);
bool askEffectConfirm(const std::wstring& text);

} // namespace Effect
