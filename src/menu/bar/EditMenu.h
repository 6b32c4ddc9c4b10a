#pragma once

#include "menu/bar/MenuBase.h"

#include <cstdint>

namespace Menu {

// The keyboard-driven editing of the timeline: moving the current frame,
// the object commands, the frame range selection, copying the frame to the
// clipboard, mid-points, groups, visibility, selecting objects by key,
// the plug-ins' edit entries, undo and redo, and discarding the caches.
// Every item is a shortcut target; shortcuts skip the enabled conditions,
// so each action checks its own preconditions.
class EditMenu : public MenuBase {
public:
    using MenuBase::MenuBase;

    void buildMenu() override;

    // The actions that do more than call one command.
    static void selectObjectAtCurrentFrame();
    static void selectNeighbourObject(bool next);
    static void toggleEnableTargets();
    // Renders the current frame once and posts it to the clipboard; the
    // render thread does not wait for the main thread.
    static void copyFrameToClipboard(bool keepAlpha);
    // The enabled conditions the menu shows.
    static bool targetsExist();
    static bool frameSelectionExists();
    static bool canClearGroup();
};

} // namespace Menu
