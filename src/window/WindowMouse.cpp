/*
 * Links each input object to the one mouse service and changes that service's shared focus, press,
 * hover and cursor state on the object's behalf. The service must exist before an object is built;
 * otherwise the object stays unregistered and these calls do nothing. Dispatch later reads the
 * state set here.
 */
#include "window/WindowMouse.h"

#include "window/WindowCanvas.h"
#include "window/WindowMouseService.h"

#include <QCursor>

namespace Window {

WindowMouse::WindowMouse(WindowHandle window, const Rect* rect, int32_t depth)
    : mouseService(WindowMouseService::instance()), mouseRect(rect), depth(depth), hostWindow(window)
{
    if (mouseService)
        mouseService->addMouse(this);
}

WindowMouse::~WindowMouse()
{
    // The service clears this pointer in objects that outlive it, so destruction works in either
    // order.
    if (mouseService)
        mouseService->removeMouse(this);
}

bool WindowMouse::setFocus(bool focus, bool inputMethod)
{
    if (!mouseService)
        return false;
    WindowMouseService& s = *mouseService;
    if (!focus) {
        const bool had = focused;
        s.killFocus(nullptr);
        return had;
    }
    if (s.focusReceiver == this)
        return false;
    s.killFocus(this);
    s.focusReceiver = this;
    const bool had = focused;
    focused = true;
    if (hostWindow)
        hostWindow->takeKeyboardFocus();
    if (inputMethod) {
        if (!s.imeState.associated) {
            s.imeState.associated = true;
            s.imeState.window = hostWindow;
            if (hostWindow)
                hostWindow->setInputMethodEnabled(true);
        }
    } else if (s.imeState.associated) {
        // Reached when no receiver held the focus before: killFocus then returns early and leaves
        // the input method on, as it is at start.
        s.imeState.associated = false;
        if (hostWindow)
            hostWindow->setInputMethodEnabled(false);
    }
    return !had;
}

void WindowMouse::startDrag(int32_t x, int32_t y, const MouseCursor* cursor)
{
    if (!mouseService)
        return;
    WindowMouseService& s = *mouseService;
    if (WindowMouse* held = s.pressedReceiver) {
        held->pressed = true;
        s.dragMode = true;
        s.dragStarted = false;
        // Kept in window coordinates, as moves arrive: a press at 5 in a rectangle starting at 100
        // stores 105, and a move to 112 drags by 7.
        s.pressX = x + held->mouseRect->x;
        s.pressY = y + held->mouseRect->y;
    }
    if (s.dragMode) {
        s.currentCursor = cursor;
        // Once the drag starts, dispatchMove returns the hidden pointer to this screen point after
        // each movement and shifts pressX instead.
        if (cursor == &MouseCursor::hidden) {
            const QPoint at = QCursor::pos();
            s.savedScreenX = at.x();
            s.savedScreenY = at.y();
        }
    }
}

bool WindowMouse::isPressHeld() const
{
    return mouseService && mouseService->dragMode && mouseService->pressedReceiver == this;
}

void WindowMouse::trackMouse()
{
    if (mouseService && mouseService->hoverReceiver == this && hostWindow)
        hostWindow->trackMouse(true);
}

void WindowMouse::startColorPick()
{
    if (!mouseService)
        return;
    WindowMouseService& s = *mouseService;
    s.cancelColorPick();
    if (WindowMouse* held = s.pressedReceiver) {
        // Cleared before the callback, so a later loss of the capture finds no press to end twice.
        s.pressedReceiver = nullptr;
        if (held->pressed) {
            held->pressed = false;
            held->procPressEnd();
        }
    }
    s.dragMode = false;
    s.cancelHover();
    s.colorPicker = this;
    s.currentCursor = &MouseCursor::colorPick;
    s.updateWindowCursor();
}

} // namespace Window
