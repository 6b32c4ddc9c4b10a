/*
 * Shows one-line texts for editing and stores what was typed when the dialog is confirmed.
 * `create` leaves the field in `controlWindow` for `edit`; `readText` copies it to `text` and
 * applies the required rule, and the name and length items add a stricter rule after it.
 */
#include "dialog/DialogItemText.h"

#include "dialog/DialogRules.h"
#include "dialog/DialogTemplate.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>

namespace Dialog {

void DialogItemText::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* line = new QLineEdit(dialog);
    controlWindow = line;
    placeControl(line, x, y, width, height);
    applyMessageFilter(line);
    line->setText(QString::fromStdWString(text));
}

QLineEdit* DialogItemText::edit() const
{
    return static_cast<QLineEdit*>(controlWindow);
}

bool DialogItemText::readText()
{
    // The member is overwritten before the check, so a refused text stays in `text`.
    text = edit()->text().toStdWString();
    return acceptOrTip(controlWindow, Rules::text(text, required));
}

bool DialogItemText::submit()
{
    return readText();
}

void DialogItemText::update()
{
    if (controlWindow)
        edit()->setText(QString::fromStdWString(text));
}

bool DialogItemNameText::submit()
{
    // An empty name has to be refused here, because `Rules::name` accepts it.
    if (!readText())
        return false;
    return acceptOrTip(controlWindow, Rules::name(text));
}

bool DialogItemMoveFrameText::submit()
{
    if (!readText())
        return false;
    return acceptOrTip(controlWindow, Rules::frame(text));
}

void DialogItemFile::measure(const QFontMetrics& metrics)
{
    buttonWidth = metrics.horizontalAdvance(QString::fromStdWString(dialogText(buttonText))) +
                  buttonPadding;
}

void DialogItemFile::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* line = new QLineEdit(dialog);
    controlWindow = line;
    // Field and button share the width without a gap: of 400 with a button of 80, the field gets
    // 320. `buttonWidth` is 0 until `measure` ran.
    placeControl(line, x, y, std::max(0, width - buttonWidth), height);
    line->setText(QString::fromStdWString(text));
    button = DialogTemplate::createButton(dialog, buttonText, buttonId);
    placeControl(button, x + width - buttonWidth, y, buttonWidth, height);
}

} // namespace Dialog
