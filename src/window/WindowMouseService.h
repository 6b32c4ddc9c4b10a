#pragma once

#include "window/MouseCursor.h"
#include "window/WindowMouse.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Window {

// Dispatches the pointer, key, focus, input-method, drop and colour-pick
// messages of every top-level window to the registered receivers, and keeps
// the press, drag, hover and focus state. One instance, created before the
// window service (System::Singleton); main thread only.
class WindowMouseService {
public:
    WindowMouseService();
    ~WindowMouseService();
    WindowMouseService(const WindowMouseService&) = delete;
    WindowMouseService& operator=(const WindowMouseService&) = delete;

    static WindowMouseService* instance();

    // True when the message was handled: the window procedure then stops.
    bool dispatch(WindowMessage& message);

    // The receiver under (x, y) in the window's client coordinates.
    WindowMouse* findReceiver(WindowHandle window, int32_t x, int32_t y);
    WindowMouse* findReceiverIf(WindowHandle window, int32_t x, int32_t y,
                                const std::function<bool(WindowMouse*)>& predicate);

    void addMouse(WindowMouse* object);
    void removeMouse(WindowMouse* object);
    bool killFocus(WindowMouse* except);
    // The program takes the held press away (procPressCancel, no procPressEnd).
    void cancelPress();
    void cancelHover();
    // Applies the current cursor to every window when it changed.
    void updateWindowCursor();

    // The press ends for `window` as when the system takes the mouse
    // capture away (after a release, or when another window captures).
    void releaseCapture();
    // A popup menu or a modal window takes over the mouse: the press held
    // now ends as the capture goes (the release will reach the menu or the
    // dialog, never the window that was pressed).
    void cancelMode();
    WindowHandle captureWindow() const { return capture_; }

    // The time base of the press, wheel and double-click rules, in ms.
    static uint64_t tickCount();

    WindowHandle window = nullptr;
    const MouseCursor* defaultCursor = &MouseCursor::arrow;
    const MouseCursor* currentCursor = &MouseCursor::arrow;
    const MouseCursor* appliedCursor = nullptr;
    std::vector<WindowMouse*> receivers;
    ImeState imeState;
    WindowMouse* focusReceiver = nullptr;
    WindowMouse* pressedReceiver = nullptr;
    WindowMouse* hoverReceiver = nullptr;
    WindowMouse* dropReceiver = nullptr;
    WindowMouse* keyUpWaiter = nullptr;
    // A virtual key, or untilFocusGone.
    int32_t awaitedKey = 0;
    static constexpr int32_t untilFocusGone = 0x10000;
    WindowMouse* colorPicker = nullptr;
    bool dragMode = false;
    int32_t pressX = 0, pressY = 0;
    bool dragStarted = false;
    int32_t savedScreenX = 0, savedScreenY = 0;
    uint32_t lastButtonMessage = 0;
    uint64_t lastButtonTime = 0;
    intptr_t lastButtonParam = 0;
    // No move seen since the pointer last entered.
    static constexpr intptr_t noMoveParam = -1;
    intptr_t lastMoveParam = noMoveParam;
    uint64_t lastWheelTime = 0;
    const WindowMouse* lastWheelReceiver = nullptr;
    const WindowMouse* lastLeftPressReceiver = nullptr;
    bool doubleClick = false;
    bool rightPressTookFocus = false;
    bool lastSysKeyResult = false;
    // A shortcut was refused in the middle of an edit by the press held
    // now (its drag ended there): the gesture lasts until the button goes
    // up, and so does the refusal. Cleared as the capture begins or ends.
    bool shortcutRefusedInPress = false;

    // The receiver that had the keyboard when each modal window open now
    // began, innermost last (nullptr: none), and whether it took typing
    // through the input method: the keyboard goes back to it when that
    // window ends. A receiver that goes is taken out.
    struct KeptFocus {
        WindowMouse* receiver = nullptr;
        bool inputMethod = false;
    };
    std::vector<KeptFocus> keptFocus;

    // Set while a message is delivered to a receiver, so that a nested loop
    // (a modal box inside a handler) delivers no pointer input meanwhile.
    static bool serving;

    // Finishes a colour pick with the colour under the pointer.
    void finishColorPick();
    void cancelColorPick();
    // Ends the key-up wait when its key is no longer held.
    void releaseStalePress();
    void setCapture(WindowHandle target);
    void setHover(WindowMouse* receiver);

private:
    bool notePress(WindowMessage& message);
    // Ends a press whose release never came before a new press begins.
    void endLostPress(const WindowMessage& message);
    bool rightPress(WindowMessage& message);
    void changePressed(WindowMouse* target);
    bool dispatchMove(WindowMessage& message);
    // A later press of the message's key waits in its window's queue.
    static bool isRepeatQueued(const WindowMessage& message);
    bool dispatchKeyDown(WindowMessage& message);
    bool dispatchDrag(WindowMessage& message, bool dropping);
    void dropLeave();

    WindowHandle capture_ = nullptr;
    // Nesting of dispatch calls that found a receiver; the serving flag is
    // cleared when the outermost ends.
    int servingDepth_ = 0;
};

} // namespace Window
