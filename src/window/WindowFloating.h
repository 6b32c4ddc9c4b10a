#pragma once

#include "window/RenderTargetWindow.h"
#include "window/WindowProc.h"

class QPoint;

namespace Window {

class WindowClient;

// The window of its own that a floating panel lives in: it owns the window,
// its drawing target and its own style brushes and bitmaps, hands painting
// and sizing to its client, keeps the client's floating placement, and
// offers "ウィンドウを統合" to dock the client again. Created and destroyed
// with its client; shown and hidden by the window service's layout.
class WindowFloating : public WindowProcHook, public RenderTargetWindow {
public:
    explicit WindowFloating(WindowClient* client);
    ~WindowFloating() override;
    WindowFloating(const WindowFloating&) = delete;
    WindowFloating& operator=(const WindowFloating&) = delete;

    intptr_t windowProc(WindowMessage& message) override;

    void show();
    // The width of the frame the window draws around its client itself: a
    // setting window has no system frame, so it draws its own dark frame,
    // from which it is resized.
    int32_t frameWidth() const;
    static int32_t frameWidthFor(int32_t kind);
    // The window's own menu at a screen point: dock again, maximise or
    // restore, close. A chosen command reaches the window as a system command.
    void showSystemMenu(const QPoint& at);

    WindowClient* client;

private:
    void createWindow();
    void paintFrame();
};

} // namespace Window
