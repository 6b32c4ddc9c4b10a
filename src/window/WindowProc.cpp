/*
 * Sends a window's message through a chain in which each stage may end it: the input lock, an open
 * popup list, the pointer and key dispatch, and last the window's own hook. The lock and the popup
 * links are function-local statics, shared by reference with their callers. A message without a
 * hooked window skips the chain and gets the default handling.
 */
#include "window/WindowProc.h"

#include "window/WindowCanvas.h"
#include "window/WindowLinks.h"
#include "window/WindowMouseService.h"

#include <QCoreApplication>

namespace Window {

InputLock& inputLock()
{
    static InputLock lock;
    return lock;
}

WindowLinks& windowLinks()
{
    static WindowLinks links;
    return links;
}

namespace {

bool refusedWhileLocked(uint32_t message)
{
    return message == Message::Close || (message >= Message::KeyDown && message <= Message::KeyLast) ||
           message == Message::Command || (message >= Message::MouseMove && message <= Message::MouseLast) ||
           (message >= Message::DragOver && message <= Message::DragLeave);
}

} // namespace

intptr_t commonWindowProc(WindowMessage& message)
{
    WindowProcHook* hook = message.window ? message.window->hook() : nullptr;
    if (!hook)
        return defaultWindowProc(message);
    InputLock& lock = inputLock();
    if (!lock.enabled) {
        // The filter runs before the refusal test, so it can also take messages that the test
        // would let through.
        if (lock.filter && lock.filter(message))
            return 0;
        if (refusedWhileLocked(message.message))
            return 0;
    }
    WindowLinks& links = windowLinks();
    if (links.popupListOpen && links.popupListOpen()) {
        if (message.message == Message::LButtonDown) {
            if (links.closePopupList)
                links.closePopupList();
            // The press that closes the list ends here: neither the mouse service nor the hook
            // sees it, so it does not also press what lies underneath.
            return defaultWindowProc(message);
        }
        if (message.message == Message::RButtonDown || message.message == Message::ContextMenu)
            return defaultWindowProc(message);
    }
    if (WindowMouseService* mouse = WindowMouseService::instance()) {
        if (mouse->dispatch(message))
            return 0;
    }
    return hook->windowProc(message);
}

intptr_t defaultWindowProc(WindowMessage& message)
{
    WindowCanvas* window = message.window;
    switch (message.message) {
    case Message::Close:
        if (window)
            window->destroyWindow();
        return 0;
    case Message::Destroy:
        if (window && window->isMainWindow())
            QCoreApplication::exit(0);
        return 0;
    case Message::RButtonUp:
        // An unhandled right release asks for the context menu at the pointer.
        if (window) {
            const QPoint global = window->mapToGlobal(QPoint(pointX(message.lParam), pointY(message.lParam)));
            // The menu message carries a screen point, while the release carried a client point.
            WindowMessage menu{window, Message::ContextMenu, 0, makePointParam(global.x(), global.y()), {}};
            return window->sendMessage(menu);
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace Window
