#pragma once

#include "window/WindowMessage.h"

#include <functional>
#include <string>

namespace Window {

// What the pointer and key dispatch needs of the menus, the tooltip, the
// popup list and the shortcut keys, which are built on top of it: each
// registers its function when it is created and clears it when it goes.
// Unset functions do nothing (a key then stays unhandled).
struct WindowLinks {
    // Hides the tooltip that waits for the next pointer movement.
    std::function<void()> hideTooltipOnMove;
    // Shows the shared tooltip at a screen point until the pointer moves or
    // a button is pressed.
    std::function<void(const std::wstring& text, int32_t x, int32_t y)> showTooltip;
    // Hides a tooltip that is shown, or only one that tracks the pointer.
    std::function<void()> hideTooltip;
    std::function<void()> hideTrackingTooltip;
    // Whether the popup list box is open, and closing it.
    std::function<bool()> popupListOpen;
    std::function<void()> closePopupList;
    // Runs the shortcut bound to the key (with the modifiers held now); true
    // when one ran.
    std::function<bool(WindowHandle window, int32_t virtualKey)> dispatchShortcut;
};

WindowLinks& windowLinks();

} // namespace Window
