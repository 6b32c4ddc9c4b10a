/*
 * Supplies what dialog rows share: placing a control, translating text, showing a refusal tip and
 * hooking an event filter. The base create, submit and update throw, so a row type must override
 * each one its dialog calls. A row's create places its control before hooking the filter, and its
 * submit can return the verdict of acceptOrTip directly.
 */
#include "dialog/DialogItem.h"

#include "dialog/DialogRules.h"

#include "system/Exception.h"
#include "translate/TranslateService.h"
#include "window/ToolTips.h"
#include "window/Translation.h"

#include <QApplication>
#include <QWidget>

namespace Dialog {

DialogItem::~DialogItem()
{
    messageFilter = nullptr;
    subclass.removeProc();
}

void DialogItem::create(QWidget* dialog, int x, int y, int width, int height)
{
    throw System::Exception::message("Dialog::DialogItem::create", "not implement.");
}

bool DialogItem::submit()
{
    throw System::Exception::message("Dialog::DialogItem::submit", "not implement.");
}

void DialogItem::update()
{
    throw System::Exception::message("Dialog::DialogItem::update", "not implement.");
}

void DialogItem::placeControl(QWidget* control, int x, int y, int width, int height)
{
    // The font comes from the parent, so the control must be given its parent before it is placed.
    if (control->parentWidget())
        control->setFont(control->parentWidget()->font());
    control->setGeometry(x, y, width, height);
    control->show();
}

std::wstring DialogItem::dialogText(const std::wstring& text)
{
    return Window::translate(Translate::TranslateMap::Dialog, text);
}

void DialogItem::showTip(QWidget* control, const std::wstring& message, const std::wstring& detail)
{
    Window::ToolTips::showUnder(control, message, detail);
}

bool DialogItem::acceptOrTip(QWidget* control, const RuleResult& result)
{
    if (!result.accepted)
        showTip(control, result.message, result.detail);
    return result.accepted;
}

void DialogItem::applyMessageFilter(QWidget* control)
{
    if (!messageFilter || !control)
        return;
    // The handler holds its own copy of the filter, so changing messageFilter later has no effect
    // on a control already hooked.
    MessageFilter filter = messageFilter;
    subclass.registerProc(control, [filter](Window::Subclass&, QWidget* widget, QEvent* event) {
        return filter(widget, event);
    });
}

} // namespace Dialog
