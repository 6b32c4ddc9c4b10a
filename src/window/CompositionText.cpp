/*
 * Keeps an input method's uncommitted text and draws it as an opaque box over the editor, with a
 * dotted underline and a cursor line. Placement, font and text arrive through separate setters and
 * are only stored; painting reads them all later. Nothing here requests a repaint: the setters
 * that return a bool tell the caller whether something changed.
 */
#include "window/CompositionText.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPalette>

namespace Window {

namespace {

// Room around the composed text inside its box.
constexpr int textMargin = 1;

} // namespace

void CompositionText::setWindow(const QRect& caret, const QRect& area)
{
    caret_ = caret;
    area_ = area;
}

bool CompositionText::setFont(const std::wstring& family, int pixelHeight)
{
    const QString name = QString::fromStdWString(family);
    if (font_.family() == name && font_.pixelSize() == pixelHeight)
        return false;
    // A height of zero or less keeps the earlier size, since Qt accepts only positive pixel sizes.
    font_.setFamily(name);
    if (pixelHeight > 0)
        font_.setPixelSize(pixelHeight);
    return true;
}

bool CompositionText::update(const QInputMethodEvent& event)
{
    const QString before = text_;
    const int cursorBefore = cursor_;
    text_ = event.preeditString();
    // Stays -1 unless the event has a cursor attribute of nonzero length; Qt uses length 0 for a
    // hidden cursor.
    cursor_ = -1;
    for (const QInputMethodEvent::Attribute& attribute : event.attributes())
        if (attribute.type == QInputMethodEvent::Cursor && attribute.length > 0)
            cursor_ = attribute.start;
    // The cursor can move while the text stays the same, and that counts as a change too.
    return text_ != before || cursor_ != cursorBefore;
}

bool CompositionText::clear()
{
    const bool shown = !text_.isEmpty();
    text_.clear();
    cursor_ = -1;
    return shown;
}

void CompositionText::paint(QPainter& painter, const QPalette& palette) const
{
    if (text_.isEmpty())
        return;
    painter.save();
    if (area_.isValid())
        painter.setClipRect(area_);
    painter.setFont(font_);
    const QFontMetrics metrics(font_);
    const QPoint at = caret_.topLeft();
    // Text 40 wide and 16 high gives a 42 by 18 box.
    const QRect box(at.x(), at.y(), metrics.horizontalAdvance(text_) + 2 * textMargin,
                    metrics.height() + 2 * textMargin);
    painter.fillRect(box, palette.color(QPalette::Base));
    painter.setPen(palette.color(QPalette::Text));
    // drawText takes the baseline, not the top: box top 100 and ascent 12 give 113.
    const int baseline = box.top() + textMargin + metrics.ascent();
    painter.drawText(box.left() + textMargin, baseline, text_);
    // The composed text is underlined with dots, as input methods mark it.
    QPen underline(palette.color(QPalette::Text));
    underline.setStyle(Qt::DotLine);
    painter.setPen(underline);
    const int lineY = baseline + metrics.descent() / 2 + 1;
    painter.drawLine(box.left() + textMargin, lineY, box.right() - textMargin, lineY);
    if (cursor_ >= 0) {
        const int x = box.left() + textMargin + metrics.horizontalAdvance(text_.left(cursor_));
        painter.setPen(palette.color(QPalette::Text));
        painter.drawLine(x, box.top() + textMargin, x, box.bottom() - textMargin);
    }
    painter.restore();
}

} // namespace Window
