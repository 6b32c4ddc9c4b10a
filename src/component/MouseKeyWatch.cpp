/*
 * Answers the edit service's questions about awaited keys and keyboard focus from the mouse
 * service's fields, keeping no state of its own. While there is no mouse service, the queries that
 * need it report false or 0 and the setter does nothing.
 */
#include "component/MouseKeyWatch.h"

#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

namespace Component {

bool MouseKeyWatch::hasKeyReleaseWatcher() const
{
    const Window::WindowMouseService* mouse = Window::WindowMouseService::instance();
    return mouse && mouse->keyUpWaiter != nullptr;
}

int MouseKeyWatch::keyReleaseWatcherCode() const
{
    const Window::WindowMouseService* mouse = Window::WindowMouseService::instance();
    if (!mouse || !mouse->keyUpWaiter)
        return 0;
    // untilFocusGone and keyCapture name the same wait on the two sides; setKeyReleaseWatcher
    // translates in the other direction.
    return mouse->awaitedKey == Window::WindowMouseService::untilFocusGone ? keyCapture : mouse->awaitedKey;
}

void MouseKeyWatch::setKeyReleaseWatcher(Window::WindowMouse* control, int keyCode)
{
    Window::WindowMouseService* mouse = Window::WindowMouseService::instance();
    if (!mouse)
        return;
    // A null control ends the wait.
    mouse->keyUpWaiter = control;
    mouse->awaitedKey = keyCode == keyCapture ? Window::WindowMouseService::untilFocusGone : keyCode;
}

bool MouseKeyWatch::hasKeyboardCapture() const
{
    const Window::WindowMouseService* mouse = Window::WindowMouseService::instance();
    return mouse && mouse->focusReceiver != nullptr;
}

bool MouseKeyWatch::isControlKeyDown() const
{
    return Window::VirtualKey::isKeyDown(Window::VirtualKey::Control);
}

} // namespace Component
