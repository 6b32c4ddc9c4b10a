#pragma once

#include "window/WindowMenu.h"

#include <QMenu>

#include <string>

namespace Menu {

// One top menu of the menu bar: appends all its items to the bar's popup
// at its index. Built once at start-up and again after a language change,
// when the bar has been emptied. Main thread only.
class MenuBase {
public:
    explicit MenuBase(Window::WindowMenuManager::TopMenu& top) : top_(top) {}
    virtual ~MenuBase() = default;
    MenuBase(const MenuBase&) = delete;
    MenuBase& operator=(const MenuBase&) = delete;

    virtual void buildMenu() = 0;

    const Window::BaseMenu& menu() const { return top_.menu; }
    const std::wstring& title() const { return top_.title; }

protected:
    // Appends a command item of this top menu (or of one of its submenus)
    // named for shortcuts after the top menu's title.
    Window::MenuItem addItem(const Window::BaseMenu& parent, const std::wstring& text,
                             std::function<void()> action) const
    {
        Window::MenuItem item = parent.insertItem(text, std::move(action));
        item.title = top_.title;
        return item;
    }
    // The same, registered as a shortcut target with its default key (0:
    // none).
    Window::MenuItem addShortcutItem(const Window::BaseMenu& parent, const std::wstring& text, int defaultKey,
                                     std::function<void()> action) const
    {
        Window::MenuItem item = addItem(parent, text, std::move(action));
        item.setShortcut(defaultKey);
        return item;
    }

    Window::WindowMenuManager::TopMenu& top_;
};

} // namespace Menu
