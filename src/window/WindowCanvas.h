#pragma once

#include "window/CompositionText.h"
#include "window/DropRecord.h"
#include "window/WindowMessage.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Desktop {
class FrameAnnouncementWatch;
}

namespace Window {

class WindowProcHook;

// The drawing surface of one top-level window, standing for its window
// handle: the program draws everything of the window into the canvas's
// picture, and the canvas turns Qt's events into window messages for the
// window's procedure (commonWindowProc). The main window's canvas is the
// central widget of its frame; a floating window's canvas is the window
// itself. Main thread only.
class WindowCanvas : public QWidget {
public:
    // `frame` null: the canvas is its own top-level window.
    explicit WindowCanvas(QWidget* frame = nullptr);
    ~WindowCanvas() override;

    static const std::vector<WindowCanvas*>& all();

    void setHook(WindowProcHook* hook) { hook_ = hook; }
    WindowProcHook* hook() const { return hook_; }
    void setMainWindow(bool main) { main_ = main; }
    bool isMainWindow() const { return main_; }

    // Runs the message through the window's procedure at once.
    intptr_t sendMessage(WindowMessage& message);
    intptr_t sendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // The picture drawn on: the size of the client area.
    QImage& surface() { return surface_; }
    void resizeSurface(int width, int height);
    // The picture is complete: the next paint only shows it.
    void validate() { valid_ = true; }
    // The picture changed outside a paint: show it.
    void present();

    // Hides the window and sends its Destroy message; once only.
    void destroyWindow();
    bool isDestroyed() const { return destroyed_; }

    bool hasKeyboardFocus() const;
    void takeKeyboardFocus();
    void setInputMethodEnabled(bool enabled);
    // Where the input method shows its composition: at the caret cell, inside
    // the editor's area (client coordinates).
    void setCompositionWindow(const QRect& caret, const QRect& area);
    // The font of the composition: the editor's family and pixel height.
    void setCompositionFont(const std::wstring& family, int pixelHeight);
    const CompositionText& composition() const { return composition_; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void raiseToForeground();
    // The hover notice after the pointer rests, and the leave notice.
    void trackMouse(bool track);

    // The top-level window cannot be made smaller than this.
    void setMinimumTrackingSize(int width, int height);

    // Whether a repeat of the key has arrived and waits to be handled: of a
    // burst of auto-repeats that piled up while the program was busy, only
    // the last is handled as a key press.
    bool isKeyDownQueued(int32_t virtualKey) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // A key press as it arrived, handled now or after the repeats queued
    // behind it.
    struct KeyPress {
        int32_t key = 0;
        int qtKey = 0;
        Qt::KeyboardModifiers modifiers;
        std::u16string text;
    };
    void sendKeyPress(const KeyPress& press);
    // Handles the queued repeats in arrival order.
    void sendQueuedKeys();
    void sendPress(QMouseEvent* event);
    void sendPosition(bool moved, bool sized);
    // Follows the desktop's frame of the window's platform window.
    void watchFrame();
    bool sendDrag(uint32_t message, QDropEvent* event);

    WindowProcHook* hook_ = nullptr;
    bool main_ = false;
    bool destroyed_ = false;
    QImage surface_;
    bool valid_ = false;
    bool painting_ = false;
    bool composing_ = false;
    CompositionText composition_;
    QTimer hoverTimer_;
    DropRecord dropRecord_;
    std::unique_ptr<Platform::Desktop::FrameAnnouncementWatch> frameWatch_;
    // Auto-repeat presses that arrived and wait for the pass that handles
    // them, posted behind every input already delivered.
    std::deque<KeyPress> queuedKeys_;
    bool queuedKeysPosted_ = false;
};

// The pointer keys of a Qt pointer event as message flags.
uintptr_t mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

} // namespace Window
