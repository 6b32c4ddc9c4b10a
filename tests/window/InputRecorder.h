/*
 * Provides the two ends of a mouse input test: a window that passes its messages to the default
 * procedure, and a receiver that turns the calls it gets into strings. A test binds a recorder to
 * the window's canvas, sends Qt events to that canvas and compares calls, which keeps them in
 * order of arrival.
 */
#pragma once

#include "window/WindowCanvas.h"
#include "window/WindowMouse.h"
#include "window/WindowMouseService.h"
#include "window/WindowProc.h"

#include <memory>
#include <string>
#include <vector>

namespace Test {

// A top-level canvas whose procedure only dispatches, with its own mouse
// service: the smallest window that real Qt input can be driven into.
class InputWindow : public Window::WindowProcHook {
public:
    InputWindow(int width = 400, int height = 300)
    {
        canvas = std::make_unique<Window::WindowCanvas>();
        // The hook goes in before the size and the show, so messages that these two cause already
        // reach windowProc.
        canvas->setHook(this);
        canvas->resize(width, height);
        canvas->show();
    }
    // canvas is destroyed after this body has run, so the hook is removed first and no message
    // reaches a window that is half gone.
    ~InputWindow() override { canvas->setHook(nullptr); }

    intptr_t windowProc(Window::WindowMessage& message) override { return Window::defaultWindowProc(message); }

    Window::WindowMouseService service;
    std::unique_ptr<Window::WindowCanvas> canvas;
};

// A receiver that writes down every call it gets, as "name x y".
class InputRecorder : public Window::WindowMouse {
public:
    InputRecorder(Window::WindowHandle window, Window::Rect r, int depth = 100)
        : WindowMouse(window, &rect, depth), rect(r)
    {
    }

    void procMouseMove(int32_t x, int32_t y) override { note("move", x, y); }
    void procMouseDrag(int32_t dx, int32_t dy) override { note("drag", dx, dy); }
    void procLButtonDown(int32_t x, int32_t y) override
    {
        // Noted before the drag starts, so "down" precedes whatever startDrag causes.
        note("down", x, y);
        if (dragOnPress)
            startDrag(x, y, &Window::MouseCursor::move);
    }
    void procLButtonUp(int32_t x, int32_t y) override { note("up", x, y); }
    void procRButtonDown(int32_t x, int32_t y) override { note("rdown", x, y); }
    void procRButtonUp(int32_t x, int32_t y) override { note("rup", x, y); }
    void procPressEnd() override { calls.push_back("end"); }
    void procPressCancel() override { calls.push_back("cancel"); }
    void procMouseEnter() override { calls.push_back("enter"); }
    void procMouseLeave() override { calls.push_back("leave"); }
    // The position is left out: a delta of 120 is noted as "wheel 120 0".
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override { note("wheel", delta, 0); }
    bool procKeyDown(int32_t key) override
    {
        note("key", key, 0);
        return true;
    }
    bool procChar(wchar_t c) override
    {
        note("char", static_cast<int>(c), 0);
        return true;
    }
    void procContextMenu(int32_t x, int32_t y) override { note("menu", x, y); }
    void procFocusLost(WindowMouse*) override { calls.push_back("focuslost"); }
    bool procDragOver(int32_t x, int32_t y, Window::DropRecord* record) override
    {
        note("dragover", static_cast<int>(record->files.size()), 0);
        return acceptDrop;
    }
    bool procDrop(int32_t x, int32_t y, Window::DropRecord* record) override
    {
        note("drop", static_cast<int>(record->files.size()), 0);
        return acceptDrop;
    }
    void procDragLeave() override { calls.push_back("dragleave"); }
    void procKeyRelease() override { calls.push_back("keyrelease"); }

    void note(const char* name, int a, int b)
    {
        calls.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    // The calls whose names begin with `prefix`.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // rfind with position 0 matches at the start of the string only. The prefix "drag" also
        // selects "dragover 1 0" and "dragleave"; "drag " with the space selects the drag moves
        // alone.
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    Window::Rect rect;
    bool dragOnPress = false;
    // The answer given by both procDragOver and procDrop.
    bool acceptDrop = false;
    std::vector<std::string> calls;
};

} // namespace Test
