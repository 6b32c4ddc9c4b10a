#pragma once

#include "window/Subclass.h"

#include <functional>
#include <string>

class QEvent;
class QFont;
class QFontMetrics;
class QWidget;

namespace Dialog {

struct RuleResult;

// One row of a dialog: it knows its label, measures itself, makes its
// control(s) in the space the layout gives it, takes its value from the
// control when the dialog is confirmed (refusing unacceptable text with a
// tip under the control, never with an exception), and writes its value
// back into the control on request. Values stay readable after the dialog
// closed. Main thread only.
class DialogItem {
public:
    using MessageFilter = std::function<bool(QWidget* widget, QEvent* event)>;

    DialogItem() = default;
    virtual ~DialogItem();
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    virtual void create(QWidget* dialog, int x, int y, int width, int height);
    // False keeps the dialog open.
    virtual bool submit();
    virtual void update();
    // Sets the width and height hints before the layout.
    virtual void measure(const QFontMetrics& metrics) {}
    // True for a control that takes every key as its value (Enter and
    // Escape included), so that nothing around it may act on them.
    virtual bool takesEveryKey() const { return false; }

    // Makes one control: its text through the Dialog table while a language
    // is active, the dialog font, and the rectangle.
    static void placeControl(QWidget* control, int x, int y, int width, int height);
    static std::wstring dialogText(const std::wstring& text);
    // The tip of a refused value under the control.
    static void showTip(QWidget* control, const std::wstring& message, const std::wstring& detail = {});
    // Whether a rule accepted the value; a refusal shows its tip under the
    // control.
    static bool acceptOrTip(QWidget* control, const RuleResult& result);

    // A text an item keeps, copied so that the caller's string may go; null
    // is the empty text.
    static std::wstring ownedText(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

    // Empty: no label column for this row.
    std::wstring label;
    int widthHint = 0;
    // 0 means one row unit; non-zero also makes the dialog show its OK
    // button.
    int heightHint = 0;
    QWidget* controlWindow = nullptr;
    Window::Subclass subclass;
    // When set before create, the items that take filters consume the
    // events it returns true for.
    MessageFilter messageFilter;

protected:
    void applyMessageFilter(QWidget* control);
};

} // namespace Dialog
