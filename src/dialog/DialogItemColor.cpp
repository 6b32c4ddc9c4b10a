/*
 * Lays out a hex text field with a square swatch beside it and checks the typed text with the
 * colour rule, both on submit and when a dialog calls parseText itself.
 */
#include "dialog/DialogItemColor.h"

#include "dialog/DialogRules.h"

#include <QLabel>
#include <QLineEdit>

namespace Dialog {

void DialogItemColor::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* line = new QLineEdit(dialog);
    line->setAttribute(Qt::WA_InputMethodEnabled, false);
    controlWindow = line;
    // With width 200 and height 20 the field is 176 wide, the gap 4, and the swatch starts at x +
    // 180.
    placeControl(line, x, y, width - height - swatchGap, height);
    applyMessageFilter(line);
    // Zero alpha marks the unset colour, which leaves the field empty.
    if (color.a > 0.0f) {
        const Media::RGB8 bytes = Media::RGB8::fromColorRGB(Media::ColorRGB{color.r, color.g, color.b});
        line->setText(QString::fromStdString(bytes.toHexString()));
    }
    swatch = new QLabel(dialog);
    swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
    placeControl(swatch, x + width - height, y, height, height);
}

QLineEdit* DialogItemColor::edit() const
{
    return static_cast<QLineEdit*>(controlWindow);
}

bool DialogItemColor::parseText(QLineEdit* field)
{
    return acceptOrTip(field, Rules::color(field->text().toStdWString(), color));
}

bool DialogItemColor::submit()
{
    return parseText(edit());
}

} // namespace Dialog
