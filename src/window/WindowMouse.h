#pragma once

#include "media/RenderTarget.h"
#include "window/WindowMessage.h"

#include <cstdint>
#include <string>

namespace Window {

class WindowMouseService;
struct DropRecord;

// Rectangles of the window system: {x, y, width, height} in client pixels of
// the top-level window.
using Rect = Media::RenderTarget::Rect;

// A colour read from the screen.
struct PickedColor {
    uint8_t r = 0, g = 0, b = 0;
};

// Whether the input method is on for the window that has the keyboard focus,
// and the font an editor last gave it for its composition.
struct ImeState {
    bool associated = true;
    WindowHandle window = nullptr;
    std::wstring compositionFontFamily;
    int32_t compositionFontHeight = 0;
};

// The base of everything that takes mouse, keyboard, focus, input-method,
// file-drop or colour-pick input: panels, controls and the main window's
// background. None of them is a window of its own: the dispatcher finds the
// receiver under the pointer among the registered objects of a top-level
// window and calls these operations with coordinates relative to the
// object's own rectangle. Main thread only.
class WindowMouse {
public:
    // Registers with the one mouse service; `rect` points at the object's
    // own rectangle, which the object keeps up to date.
    WindowMouse(WindowHandle window, const Rect* rect, int32_t depth);
    virtual ~WindowMouse();
    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;

    virtual void procMouseMove(int32_t x, int32_t y) {}
    virtual void procMouseDrag(int32_t dx, int32_t dy) {}
    virtual void procPressCancel() {}
    virtual bool procPressKey(int32_t virtualKey) { return false; }
    virtual void procKeyRelease() {}
    virtual void procLButtonDown(int32_t x, int32_t y) {}
    virtual void procLButtonUp(int32_t x, int32_t y) {}
    virtual void procRButtonDown(int32_t x, int32_t y) {}
    virtual void procRButtonUp(int32_t x, int32_t y) {}
    virtual void procMouseEnter() {}
    virtual void procMouseLeave() {}
    virtual void procPressEnd() {}
    virtual void procMouseWheel(int32_t x, int32_t y, int32_t delta) {}
    virtual bool procWheelEnable() { return true; }
    virtual bool procKeyDown(int32_t virtualKey) { return false; }
    // A key the focused receiver did not take: whether it goes on to the
    // program's shortcuts. A text field keeps the keys it types and edits
    // with.
    virtual bool passesKeyToShortcuts(int32_t virtualKey) { return false; }
    // Ends an edit the focused receiver holds open, as losing the focus
    // would, while keeping the focus: a shortcut is about to run.
    virtual void procCommitEdit() {}
    virtual bool procChar(wchar_t character) { return false; }
    // Each character in turn through procChar; the last result.
    virtual bool procImeText(const std::wstring& text);
    virtual void procFocusLost(WindowMouse* next) {}
    virtual void procContextMenu(int32_t x, int32_t y) {}
    virtual bool procFocusIme(ImeState* state) { return false; }
    virtual bool procDragOver(int32_t x, int32_t y, DropRecord* record) { return false; }
    virtual bool procDrop(int32_t x, int32_t y, DropRecord* record) { return false; }
    virtual void procDragLeave() {}
    virtual void procPickColor(const PickedColor* color) {}
    virtual void procHover() {}

    // Gives (or with false removes) the keyboard focus; `inputMethod` turns
    // the input method on for the window. False when nothing changed.
    bool setFocus(bool focus, bool inputMethod = false);
    // Called from a press handler: takes the press into drag mode, with the
    // press point (x, y) relative to this object and the cursor of the drag.
    void startDrag(int32_t x, int32_t y, const struct MouseCursor* cursor);
    bool isPressHeld() const;
    // Re-arms the hover notice while this object is the hover receiver.
    void trackMouse();
    void startColorPick();

    bool pressed = false;
    bool hovered = false;
    bool focused = false;
    bool enabled = true;
    bool shown = true;
    bool contextMenu = false;
    bool rightButton = false;
    bool wheel = false;
    bool drop = false;
    WindowMouseService* mouseService;
    const Rect* mouseRect;
    int32_t depth;
    WindowHandle hostWindow;
};

} // namespace Window
