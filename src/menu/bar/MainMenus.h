#pragma once

#include "menu/bar/DisplayMenu.h"
#include "menu/bar/EditMenu.h"
#include "menu/bar/EtcMenu.h"
#include "menu/bar/FileMenu.h"
#include "menu/bar/SettingMenu.h"

namespace Menu {

// The five menus of the menu bar side by side, each bound to its top
// popup. Made after the panels: the menus are built at once and again
// after every language change. Main thread only.
class MainMenus {
public:
    // Binds to the menu bar, which must exist.
    MainMenus();
    ~MainMenus();
    MainMenus(const MainMenus&) = delete;
    MainMenus& operator=(const MainMenus&) = delete;

    static MainMenus* instance();

    FileMenu fileMenu;
    EditMenu editMenu;
    DisplayMenu displayMenu;
    SettingMenu settingMenu;
    EtcMenu etcMenu;

private:
    explicit MainMenus(Window::WindowMenuManager& bar);
};

} // namespace Menu
