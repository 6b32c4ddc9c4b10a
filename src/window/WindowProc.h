#pragma once

#include "window/WindowMessage.h"

#include <functional>

namespace Window {

// The window procedure of one top-level window: the main window's is the
// window service, a floating window's is its WindowFloating.
class WindowProcHook {
public:
    virtual ~WindowProcHook() = default;
    virtual intptr_t windowProc(WindowMessage& message) = 0;
};

// While an export writes its file, input to every window is refused: the
// filter sees each message first and may take it; then close, key, command,
// pointer and drop messages are dropped. Main thread only.
struct InputLock {
    bool enabled = true;
    std::function<bool(WindowMessage&)> filter;
};

InputLock& inputLock();

// The procedure every top-level window's messages go through: the input
// lock, the popup list, the pointer and key dispatch, then the window's hook.
intptr_t commonWindowProc(WindowMessage& message);

// What a hook leaves to the system: drop registration, quitting when the
// main window goes, minimum sizes, a context menu after an unhandled right
// release, destroying the window on close.
intptr_t defaultWindowProc(WindowMessage& message);

} // namespace Window
