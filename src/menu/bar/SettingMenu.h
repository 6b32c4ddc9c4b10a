#pragma once

#include "menu/bar/MenuBase.h"

#include <string>

namespace Menu {

// Every settings dialog and the plug-ins' configuration entries. Each
// dialog entry is a shortcut target without a default key and opens its
// dialog titled with the entry text; the plug-in submenu is greyed when it
// has no entry.
class SettingMenu : public MenuBase {
public:
    using Opener = void (*)(const wchar_t* title);
    struct Page {
        const wchar_t* text;
        Opener open;
    };

    using MenuBase::MenuBase;

    void buildMenu() override;

    // The dialog entries in menu order.
    static const std::vector<Page>& pages();
};

} // namespace Menu
