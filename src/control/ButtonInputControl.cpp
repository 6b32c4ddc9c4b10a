/*
 * Shows a value on a button and swaps in an inline editor while the value is edited. A press or
 * takeFocus(true) leads to beginEdit(true), which loads the value into the editor; losing the
 * focus leads to beginEdit(false), which brings the button back. Typing in between runs through
 * editorChanged into setText, so the value is already up to date when the editor closes.
 * changeBegan is set by the first change and cleared by endChange, so the began and ended
 * callbacks come in pairs.
 */
#include "control/ButtonInputControl.h"

#include "platform/text/TextFormat.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

namespace Control {

using Window::StyleBrush;

ButtonInputControl::ButtonInputControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                                       int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h),
      textFormat(textFormats->formats[Resource::TextFormatList::Control].format.createResource()), button(this),
      editor(this)
{
}

ButtonInputControl::Button::Button(ButtonInputControl* control) : ButtonControl(control, 0, 0, 0, 0), owner(control)
{
}

void ButtonInputControl::Button::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    if (!owner->enabled) {
        fillControl((*styleBrushes)[StyleBrush::Grouping]);
        return;
    }
    fillControl((*styleBrushes)[pressed   ? StyleBrush::BorderFocus
                                : hovered ? StyleBrush::ButtonBodyHover
                                          : StyleBrush::ButtonBody]);
    // The empty text stands in on the button alone; the value itself stays empty.
    const std::wstring& shown = owner->text.empty() ? owner->emptyText : owner->text;
    drawCentredText(shown, owner->textFormat, (*styleBrushes)[StyleBrush::Text]);
}

void ButtonInputControl::Button::procLButtonDown(int32_t, int32_t)
{
    owner->beginEdit(true);
}

ButtonInputControl::Edit::Edit(ButtonInputControl* control) : EditControl(control, 0, 0), owner(control)
{
    shown = false;
    centerHorizontal = true;
    centerVertical = true;
    // The owner declares textFormat before editor, so it is already set when this constructor
    // reads it.
    textFormat = control->textFormat;
    changeCallback = [control](EditControl*) { control->editorChanged(); };
}

bool ButtonInputControl::Edit::procKeyDown(int32_t key)
{
    // Escape does not bring back the earlier value: accepted changes were stored while typing, so
    // both keys just leave the editor.
    if (key == Window::VirtualKey::Return || key == Window::VirtualKey::Escape) {
        setFocus(false);
        return true;
    }
    return EditControl::procKeyDown(key);
}

void ButtonInputControl::Edit::procFocusLost(Window::WindowMouse* next)
{
    EditControl::procFocusLost(next);
    owner->beginEdit(false);
    // Typing hides the pointer, so the default cursor is restored here.
    if (mouseService)
        mouseService->currentCursor = mouseService->defaultCursor;
}

void ButtonInputControl::Edit::takeFocus(bool take)
{
    if (take)
        owner->beginEdit(true);
    else
        setFocus(false);
}

void ButtonInputControl::Edit::procCommitEdit()
{
    owner->endChange();
}

void ButtonInputControl::endChange()
{
    if (!changeBegan)
        return;
    // Cleared before the callback, so a callback that leads back here does not report the same end
    // twice.
    changeBegan = false;
    if (changeEndedCallback)
        changeEndedCallback(this);
}

void ButtonInputControl::beginEdit(bool on)
{
    // A period still open is ended before the new text is loaded. Loading does not begin another
    // one, as the editor's setText calls no change callback.
    endChange();
    if (on) {
        button.shown = false;
        editor.shown = true;
        editor.setText(text);
        editor.selectAll();
        editor.restartCaretBlink();
        editor.setFocus(true, true);
    } else {
        button.shown = true;
        editor.shown = false;
        if (editor.focused)
            editor.setFocus(false);
    }
    button.procPaint();
    editor.procPaint();
}

void ButtonInputControl::editorChanged()
{
    if (!changeBegan) {
        changeBegan = true;
        if (changeBeganCallback)
            changeBeganCallback(this);
    }
    if (editor.text.empty() && !defaultText.empty())
        setText(defaultText, false, true);
    // Text that does not match yet leaves the value alone and stays in the editor, so it can be
    // typed to completion.
    if (valuePattern && !std::regex_match(editor.text, *valuePattern))
        return;
    setText(editor.text, false, true);
}

bool ButtonInputControl::setText(const std::wstring& value, bool copyToEditor, bool notify)
{
    std::wsmatch match;
    // With the pattern (\d+)(px)? the value "12px" is stored as "12". A pattern without a group
    // stores an empty text on a match.
    if (!valuePattern)
        text = value;
    else if (std::regex_match(value, match, *valuePattern))
        text = match.size() > 1 && match[1].matched ? match[1].str() : std::wstring();
    else
        text = defaultText;
    if (copyToEditor)
        editor.setText(text);
    if (notify && changeCallback)
        changeCallback(this);
    return true;
}

void ButtonInputControl::procMove()
{
    for (Window::WindowControl* child : {static_cast<Window::WindowControl*>(&button), static_cast<Window::WindowControl*>(&editor)}) {
        child->procLayout();
        child->procMove();
    }
}

void ButtonInputControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    button.procPaint();
    editor.procPaint();
}

} // namespace Control
