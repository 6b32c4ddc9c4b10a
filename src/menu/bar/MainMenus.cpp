/*
 * Binds the five menus to their top popups and has the menu bar build them, at once and on later
 * rebuilds.
 */
#include "menu/bar/MainMenus.h"

#include "system/Exception.h"
#include "system/Singleton.h"

namespace Menu {

namespace {

Window::WindowMenuManager& menuBar()
{
    Window::WindowMenuManager* bar = Window::WindowMenuManager::instance();
    if (!bar)
        throw System::Exception::message("Menu::MainMenus::MainMenus", "menu bar not created.");
    return *bar;
}

} // namespace

// menuBar() runs before the members are bound, so a missing bar throws here.
MainMenus::MainMenus() : MainMenus(menuBar()) {}

MainMenus::MainMenus(Window::WindowMenuManager& bar)
    : fileMenu(bar.topMenu(Window::WindowMenuManager::File)),
      editMenu(bar.topMenu(Window::WindowMenuManager::Edit)),
      displayMenu(bar.topMenu(Window::WindowMenuManager::Display)),
      settingMenu(bar.topMenu(Window::WindowMenuManager::Setting)),
      etcMenu(bar.topMenu(Window::WindowMenuManager::Etc))
{
    // The builder captures this, so the object must still exist whenever the bar rebuilds. It is
    // added before buildMenus() so that the first build already runs it.
    bar.addBuilder([this](Window::WindowMenuManager&) {
        fileMenu.buildMenu();
        editMenu.buildMenu();
        displayMenu.buildMenu();
        settingMenu.buildMenu();
        etcMenu.buildMenu();
    });
    bar.buildMenus();
}

MainMenus::~MainMenus() = default;

MainMenus* MainMenus::instance()
{
    return System::Singleton<MainMenus>::instance();
}

} // namespace Menu
