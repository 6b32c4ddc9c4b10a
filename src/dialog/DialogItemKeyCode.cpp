/*
 * Turns a line edit into a key catcher: an event handler takes the keys before the field can treat
 * them as typing. Each accepted press is combined with its modifiers into code, and update then
 * shows that code's name. Focus only changes what is displayed, not the code.
 */
#include "dialog/DialogItemKeyCode.h"

#include "window/Shortcut.h"
#include "window/VirtualKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace Dialog {

void DialogItemKeyCode::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* line = new QLineEdit(dialog);
    controlWindow = line;
    placeControl(line, x, y, width, height);
    line->setAttribute(Qt::WA_InputMethodEnabled, false);
    line->setPlaceholderText(QString::fromStdWString(dialogText(L"キーを入力してください")));
    line->setContextMenuPolicy(Qt::NoContextMenu);
    subclass.registerProc(line, [this](Window::Subclass&, QWidget*, QEvent* event) { return capture(event); });
    update();
}

QLineEdit* DialogItemKeyCode::edit() const
{
    return static_cast<QLineEdit*>(controlWindow);
}

void DialogItemKeyCode::update()
{
    if (edit())
        edit()->setText(code != 0 ? QString::fromStdWString(Window::Shortcut::getCodeName(code)) : QString());
}

bool DialogItemKeyCode::capture(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        // Emptying the field brings up the placeholder prompt. The code is kept, and update puts
        // its name back on FocusOut if no key was pressed.
        edit()->clear();
        return false;
    case QEvent::FocusOut:
        update();
        return false;
    case QEvent::ShortcutOverride:
        // Every key is the field's: no shortcut, default button or Escape.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const int32_t virtualKey = Window::VirtualKey::fromQtKey(key->key(), key->modifiers());
        // A modifier pressed alone is swallowed without touching the code, so holding Ctrl while
        // reaching for the next key does not clear it.
        if (virtualKey >= Window::VirtualKey::Shift && virtualKey <= Window::VirtualKey::Menu)
            return true;
        int next = virtualKey;
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if (modifiers.testFlag(Qt::ControlModifier))
            next |= Window::KeyCode::ctrl;
        if (modifiers.testFlag(Qt::ShiftModifier))
            next |= Window::KeyCode::shift;
        if (modifiers.testFlag(Qt::AltModifier))
            next |= Window::KeyCode::alt;
        // Ctrl+S gives 0x53 with 0x4000 added, so 0x4053. An unknown key, or a combination without
        // a name, stores 0.
        code = virtualKey != 0 && !Window::Shortcut::getCodeName(next).empty() ? next : 0;
        update();
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace Dialog
