/*
 * Builds line edits for a whole number, a decimal and a width and height pair, and reads them back
 * on confirmation. `create` fills the field and keeps it in `controlWindow`, which `edit` casts
 * back, so `submit` needs `create` first. `submit` hands the text to a rule that writes the item's
 * number, and `acceptOrTip` turns the rule's result into the answer.
 */
#include "dialog/DialogItemNumber.h"

#include "dialog/DialogRules.h"
#include "system/Strings.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <cstdio>

namespace Dialog {

namespace {

// The digits-only style of an edit field: refuses every other character.
void allowDigitsOnly(QLineEdit* edit)
{
    // The pattern also matches an empty text, so the user can clear the field before typing; the
    // edit as parent deletes the validator with itself.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
}

void noInputMethod(QWidget* widget)
{
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool checkInteger(QLineEdit* edit, int minimum, int maximum, int& value)
{
    return DialogItem::acceptOrTip(edit, Rules::integer(edit->text().toStdWString(), minimum, maximum, value));
}

} // namespace

void DialogItemInteger::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* line = new QLineEdit(dialog);
    controlWindow = line;
    placeControl(line, x, y, width, height);
    // The filter would refuse a minus sign, so a range such as -10 to 10 goes without it and
    // relies on the check in `submit`.
    if (minimum >= 0 && maximum >= 0)
        allowDigitsOnly(line);
    noInputMethod(line);
    applyMessageFilter(line);
    update();
}

QLineEdit* DialogItemInteger::edit() const
{
    return static_cast<QLineEdit*>(controlWindow);
}

bool DialogItemInteger::submit()
{
    return checkInteger(edit(), minimum, maximum, value);
}

void DialogItemInteger::update()
{
    if (controlWindow)
        edit()->setText(QString::number(value));
}

std::wstring DialogItemNumber::formatDecimal(double value)
{
    // The largest double prints as 309 digits, a point and six decimals, 317 characters with a
    // sign, so 400 always suffice.
    char buffer[400];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    std::string text = buffer;
    System::String::trimZeroFraction(text);
    return std::wstring(text.begin(), text.end());
}

void DialogItemNumber::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* line = new QLineEdit(dialog);
    controlWindow = line;
    placeControl(line, x, y, width, height);
    applyMessageFilter(line);
    line->setText(QString::fromStdWString(formatDecimal(value)));
}

QLineEdit* DialogItemNumber::edit() const
{
    return static_cast<QLineEdit*>(controlWindow);
}

bool DialogItemNumber::submit()
{
    return acceptOrTip(controlWindow, Rules::number(edit()->text().toStdWString(), minimum, maximum, value));
}

void DialogItemImageSize::create(QWidget* dialog, int x, int y, int fieldWidth, int fieldHeight)
{
    // Of a width of 101, 97 remain after the gap and each field gets 48; a width below the gap
    // gives 0 instead of a negative size.
    const int half = std::max(0, (fieldWidth - fieldGap) / 2);
    widthEdit = new QLineEdit(dialog);
    heightEdit = new QLineEdit(dialog);
    for (QLineEdit* field : {widthEdit, heightEdit})
        allowDigitsOnly(field);
    placeControl(widthEdit, x, y, half, fieldHeight);
    placeControl(heightEdit, x + half + fieldGap, y, half, fieldHeight);
    widthEdit->setText(QString::number(width));
    heightEdit->setText(QString::number(height));
    // The width field stands for the row: it takes the keyboard when the
    // row is the dialog's first.
    controlWindow = widthEdit;
}

bool DialogItemImageSize::submit()
{
    // A refused width ends the check here: `height` keeps its former number and a single refusal
    // is reported.
    return checkInteger(widthEdit, minimum, maximum, width) && checkInteger(heightEdit, minimum, maximum, height);
}

} // namespace Dialog
