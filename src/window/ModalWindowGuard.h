#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace Window {

// Held by every modal box and dialog while it runs: ends a press held in the
// editor's windows, stops playback, then disables the main window and every
// floating window, and on leaving enables again those it disabled itself
// (guards may nest) and gives the keyboard back to the widget and the field
// that had it.
// Main thread only.
class ModalWindowGuard {
public:
    ModalWindowGuard();
    ~ModalWindowGuard();
    ModalWindowGuard(const ModalWindowGuard&) = delete;
    ModalWindowGuard& operator=(const ModalWindowGuard&) = delete;

private:
    struct Entry {
        QPointer<QWidget> window;
        bool wasEnabled;
    };
    std::vector<Entry> windows_;
    QPointer<QWidget> main_;
    // The widget that had the keyboard when the guard began.
    QPointer<QWidget> focus_;
    // Whether the guard kept the field with the keyboard in the mouse
    // service (WindowMouseService::keptFocus).
    bool keptFocus_ = false;
};

} // namespace Window
