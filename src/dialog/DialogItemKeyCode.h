#pragma once

#include "dialog/DialogItem.h"

class QLineEdit;

namespace Dialog {

// A shortcut key: the field takes the next key pressed in it (with Ctrl,
// Shift and Alt) as the code and shows its name. Enter, Escape and Tab are
// keys like any other here; a key without a name clears the code.
class DialogItemKeyCode : public DialogItem {
public:
    explicit DialogItemKeyCode(int code) : code(code) {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override { return true; }
    // Shows the code's name.
    void update() override;
    bool takesEveryKey() const override { return true; }
    QLineEdit* edit() const;

    // Key in bits 0-11, 0x1000 Alt, 0x2000 Shift, 0x4000 Ctrl; 0 none.
    int code;

private:
    bool capture(QEvent* event);
};

} // namespace Dialog
