/*
 * Puts a text with an optional icon, or a row of a confirming and a refusing button, into a
 * dialog. `measure` turns font metrics into size hints, and `create` places the widgets in the
 * rectangle it is given. Both share sizes kept in the item: `iconSize` from the constructor and
 * `buttonWidth` from `measure`, so the button row needs `measure` before `create` to fit its text.
 */
#include "dialog/DialogItemStatic.h"

#include "dialog/DialogTemplate.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace Dialog {

namespace {

void makeBold(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

} // namespace

DialogItemStatic::DialogItemStatic(const std::wstring& text) : text(text)
{
    const auto* settings = System::Singleton<Setting::SettingService>::instance();
    // Without a settings service the scale is 1; a scale of 1.25 makes the icon 40 pixels instead
    // of 32.
    const float scale = settings ? settings->uiScale : 1.0f;
    iconSize = static_cast<int>(std::lround(baseIconSize * scale));
}

void DialogItemStatic::measure(const QFontMetrics& metrics)
{
    const QRect bounds = metrics.boundingRect(QRect(), 0, QString::fromStdWString(text));
    widthHint = bounds.width();
    heightHint = bounds.height() + (bordered ? borderPadding : 0);
    if (!icon.isNull()) {
        widthHint += iconSize + iconGap;
        // The icon and the text share one row, so the taller one counts: a bordered text of 16 + 8
        // = 24 beside an icon of 32 gives 32.
        heightHint = std::max(heightHint, iconSize);
    }
}

void DialogItemStatic::create(QWidget* dialog, int x, int y, int width, int height)
{
    int textX = x;
    if (!icon.isNull()) {
        iconWindow = new QLabel(dialog);
        iconWindow->setPixmap(icon.pixmap(iconSize, iconSize));
        placeControl(iconWindow, x, y, iconSize, iconSize);
        textX += iconSize + iconGap;
    }
    auto* label = new QLabel(QString::fromStdWString(dialogText(text)), dialog);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (bordered)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    controlWindow = label;
    placeControl(label, textX, y, width, height);
    if (bold)
        makeBold(label);
}

void DialogItemConfirmButton::measure(const QFontMetrics& metrics)
{
    const QString refuse = QString::fromStdWString(dialogText(refuseText));
    const QString accept = QString::fromStdWString(dialogText(confirmText));
    buttonWidth = metrics.horizontalAdvance(refuse) + buttonPadding;
    // The second `buttonWidth` is the gap between the buttons. With a refusing text of 48 and a
    // confirming text of 300, `buttonWidth` is 80 and the hint 492; `create` then makes the
    // confirming button 332 wide and starts the refusing one at 412.
    widthHint = metrics.horizontalAdvance(accept) + 2 * buttonWidth + buttonPadding;
    heightHint = metrics.height() + heightPadding;
}

void DialogItemConfirmButton::create(QWidget* dialog, int x, int y, int width, int height)
{
    confirm = DialogTemplate::createButton(dialog, confirmText, DialogTemplate::okCommand);
    placeControl(confirm, x, y, width - 2 * buttonWidth, height);
    refuse = DialogTemplate::createButton(dialog, refuseText, DialogTemplate::cancelCommand);
    placeControl(refuse, x + width - buttonWidth, y, buttonWidth, height);
    makeBold(confirm);
    makeBold(refuse);
    // The refusing button is the safe answer: it takes the keyboard, so
    // Return refuses as Escape does; accepting takes a deliberate choice.
    refuse->setDefault(true);
    controlWindow = refuse;
}

} // namespace Dialog
