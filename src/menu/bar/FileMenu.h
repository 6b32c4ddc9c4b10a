#pragma once

#include "menu/bar/MenuBase.h"

namespace Menu {

// The project life cycle: new, open, close, the recent projects and the
// backups, save, export through the output plug-ins, the plug-ins' import
// and export entries, and leaving the program. Every item is always
// enabled and is a shortcut target.
class FileMenu : public MenuBase {
public:
    // Command ids each numbered list reserves.
    static constexpr int historyListSize = 100;

    using MenuBase::MenuBase;

    void buildMenu() override;

    // The items' actions, also run by the tests.
    static void newProject();
    static void openProject();
    // Asks the main window to close; its close handling asks to save.
    static void postClose();
};

} // namespace Menu
