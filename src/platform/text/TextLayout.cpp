/*
 * Splits text into lines at its breaks, then measures, draws and hit-tests them with one font.
 * Drawing and measuring use each line as displayedLine() returns it, while caret positions come
 * from a QTextLayout of the whole line, cached on first use. Public positions count characters
 * across the whole text, but Qt counts UTF-16 units within a line, so two helpers convert between
 * them. Box size and trimming may change at any time, because nothing cached depends on them.
 */
#include "platform/text/TextLayout.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Platform::Text {
namespace {

QStringList splitLines(const std::wstring& text)
{
    QString all = QString::fromStdWString(text);
    // The pair goes first, so that "a\r\nb" gives one break and not two.
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QChar(u'\r'), QChar(u'\n'));
    all.replace(QChar(0x2028), QChar(u'\n'));
    all.replace(QChar(0x2029), QChar(u'\n'));
    // Empty parts are kept, so even empty text has one line, and a final break adds an empty last
    // line. Hit testing relies on there being at least one line.
    return all.split(QChar(u'\n'));
}

// White space at the end must neither cause trimming nor shift centred and trailing lines. A line
// of spaces alone gives an empty string.
QString withoutTrailingSpace(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

} // namespace

// The format must not be null. Its trimming is copied here, so later changes to the format's
// trimming do not reach this layout, whereas its alignment is read anew on each call.
TextLayout::TextLayout(std::shared_ptr<const TextFormat> format, const std::wstring& text, float maxWidth,
                       float maxHeight)
    : format_(std::move(format)), lines_(splitLines(text)), maxWidth_(maxWidth), maxHeight_(maxHeight),
      trimming_(format_->trimming()), trimmingSign_(format_->trimmingSign())
{
    shaped_.resize(static_cast<size_t>(lines_.size()));
    uint32_t start = 0;
    for (const QString& line : lines_) {
        // Counts code points: a surrogate pair is two QChars but one character.
        const auto length = static_cast<uint32_t>(line.toStdU32String().size());
        lineStarts_.push_back(start);
        lineLengths_.push_back(length);
        // The extra one is the line break: "ab\ncd" gives starts 0 and 3 with lengths 2 and 2.
        start += length + 1;
    }
}

void TextLayout::setTrimming(TrimmingGranularity granularity, std::shared_ptr<TrimmingSign> sign)
{
    trimming_ = granularity;
    trimmingSign_ = std::move(sign);
}

float TextLayout::lineHeight() const
{
    const QFontMetricsF metrics(format_->font());
    // A negative leading counts as zero, as it would pull the lines together.
    return static_cast<float>(metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading()));
}

float TextLayout::baseline() const
{
    return static_cast<float>(QFontMetricsF(format_->font()).ascent());
}

QString TextLayout::displayedLine(int index) const
{
    const QString& line = lines_.at(index);
    if (trimming_ == TrimmingGranularity::None)
        return line;
    const QFontMetricsF metrics(format_->font());
    const float width = std::max(0.0f, maxWidth_);
    if (metrics.horizontalAdvance(withoutTrailingSpace(line)) <= width)
        return line;
    if (!trimmingSign_) // trimming without a sign just cuts
        return metrics.elidedText(line, Qt::ElideNone, width);
    return metrics.elidedText(line, Qt::ElideRight, width);
}

std::wstring TextLayout::displayedText() const
{
    QStringList shown;
    for (int i = 0; i < lines_.size(); ++i)
        shown.push_back(displayedLine(i));
    return shown.join(QChar(u'\n')).toStdWString();
}

TextMetrics TextLayout::metrics() const
{
    const QFontMetricsF fontMetrics(format_->font());
    TextMetrics result;
    result.lineCount = static_cast<uint32_t>(lines_.size());
    result.layoutWidth = maxWidth_;
    result.layoutHeight = maxHeight_;
    float left = std::numeric_limits<float>::max();
    for (int i = 0; i < lines_.size(); ++i) {
        const QString line = displayedLine(i);
        const float width = static_cast<float>(fontMetrics.horizontalAdvance(withoutTrailingSpace(line)));
        const float full = static_cast<float>(fontMetrics.horizontalAdvance(line));
        result.width = std::max(result.width, width);
        result.widthIncludingTrailingWhitespace = std::max(result.widthIncludingTrailingWhitespace, full);
        // In a box 100 wide, a line of 60 gets offset 40 when trailing and 20 when centred. A line
        // wider than the box gets a negative offset.
        float offset = 0;
        if (format_->textAlignment() == TextAlignment::Trailing)
            offset = maxWidth_ - width;
        else if (format_->textAlignment() == TextAlignment::Center)
            offset = (maxWidth_ - width) / 2;
        // The smallest offset wins, so `left` is the edge of the line that begins furthest left.
        left = std::min(left, offset);
    }
    result.left = lines_.isEmpty() ? 0 : left;
    result.height = lineHeight() * static_cast<float>(result.lineCount);
    if (format_->paragraphAlignment() == ParagraphAlignment::Far)
        result.top = maxHeight_ - result.height;
    else if (format_->paragraphAlignment() == ParagraphAlignment::Center)
        result.top = (maxHeight_ - result.height) / 2;
    return result;
}

void TextLayout::draw(QPainter& painter, float x, float y, const QBrush& brush) const
{
    const QFontMetricsF fontMetrics(format_->font());
    const float height = lineHeight();
    const float total = height * static_cast<float>(lines_.size());
    float top = y;
    if (format_->paragraphAlignment() == ParagraphAlignment::Far)
        top += maxHeight_ - total;
    else if (format_->paragraphAlignment() == ParagraphAlignment::Center)
        top += (maxHeight_ - total) / 2;
    painter.setFont(format_->font());
    // QPainter draws text with its pen, so the brush has to travel inside one. The painter's
    // earlier font and pen are not restored.
    painter.setPen(QPen(brush, 1.0));
    const float ascent = static_cast<float>(fontMetrics.ascent());
    for (int i = 0; i < lines_.size(); ++i) {
        const QString line = displayedLine(i);
        float left = x;
        if (format_->textAlignment() != TextAlignment::Leading) {
            const float width = static_cast<float>(fontMetrics.horizontalAdvance(withoutTrailingSpace(line)));
            left += format_->textAlignment() == TextAlignment::Trailing ? maxWidth_ - width : (maxWidth_ - width) / 2;
        }
        // drawText places the baseline, hence the added ascent. An empty line draws nothing but
        // keeps its row, as the row comes from the index.
        if (!line.isEmpty())
            painter.drawText(QPointF(left, top + ascent + height * static_cast<float>(i)), line);
    }
}

// Same alignment sum as in draw(), but relative to the box. Change both together, or carets drift
// away from the drawn text.
float TextLayout::lineLeft(int index) const
{
    if (format_->textAlignment() == TextAlignment::Leading)
        return 0;
    const QFontMetricsF fontMetrics(format_->font());
    const float width = static_cast<float>(fontMetrics.horizontalAdvance(withoutTrailingSpace(displayedLine(index))));
    return format_->textAlignment() == TextAlignment::Trailing ? maxWidth_ - width : (maxWidth_ - width) / 2;
}

float TextLayout::firstTop() const
{
    const float total = lineHeight() * static_cast<float>(lines_.size());
    if (format_->paragraphAlignment() == ParagraphAlignment::Far)
        return maxHeight_ - total;
    if (format_->paragraphAlignment() == ParagraphAlignment::Center)
        return (maxHeight_ - total) / 2;
    return 0;
}

uint32_t TextLayout::lineStart(int index) const
{
    return lineStarts_[static_cast<size_t>(index)];
}

uint32_t TextLayout::lineLength(int index) const
{
    return lineLengths_[static_cast<size_t>(index)];
}

const QTextLayout& TextLayout::shapedLine(int index) const
{
    // The slot never needs clearing, since neither the line's text nor the font changes after
    // construction. Filling it in a const method takes no lock, so calls on one layout must not
    // overlap.
    auto& slot = shaped_[static_cast<size_t>(index)];
    if (!slot) {
        slot = std::make_shared<QTextLayout>(lines_.at(index), format_->font());
        slot->beginLayout();
        // No width is set, so this single line takes the whole text and callers can rely on
        // lineAt(0).
        slot->createLine();
        slot->endLayout();
    }
    return *slot;
}

namespace {

// The offset in UTF-16 units of character `offset` of the line.
int unitsBefore(const QString& line, uint32_t offset)
{
    int units = 0;
    // A surrogate pair steps two units: for an emoji followed by "a", offset 1 gives 2 and offset
    // 2 gives 3. Larger offsets stop at the line's end.
    for (uint32_t i = 0; i < offset && units < line.size(); ++i)
        units += line.at(units).isHighSurrogate() && units + 1 < line.size() ? 2 : 1;
    return units;
}

// The character that holds UTF-16 unit `units` of the line.
uint32_t charactersBefore(const QString& line, int units)
{
    uint32_t characters = 0;
    for (int i = 0; i < units && i < line.size(); ++characters)
        i += line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
    return characters;
}

} // namespace

float TextLayout::caretX(int index, uint32_t offset) const
{
    const QTextLine line = shapedLine(index).lineAt(0);
    return static_cast<float>(line.cursorToX(unitsBefore(lines_.at(index), offset)));
}

HitTestMetrics TextLayout::hitTestTextPosition(uint32_t position) const
{
    int index = 0;
    while (index + 1 < lines_.size() && lineStart(index + 1) <= position)
        ++index;
    // Positions beyond the text end up at the end of the last line.
    const uint32_t offset = std::min(position - lineStart(index), lineLength(index));
    HitTestMetrics cell;
    cell.textPosition = lineStart(index) + offset;
    const float x = caretX(index, offset);
    cell.left = lineLeft(index) + x;
    cell.width = offset < lineLength(index) ? caretX(index, offset + 1) - x : 0;
    cell.height = lineHeight();
    cell.top = firstTop() + cell.height * static_cast<float>(index);
    return cell;
}

HitTestMetrics TextLayout::hitTestPoint(float x, float y, bool& trailing) const
{
    const float height = lineHeight();
    int index = height > 0 ? static_cast<int>(std::floor((y - firstTop()) / height)) : 0;
    // Points above or below the text count as lying on the first or last line.
    index = std::clamp(index, 0, static_cast<int>(lines_.size()) - 1);
    const float lineX = x - lineLeft(index);
    const uint32_t length = lineLength(index);
    // The line's end on the leading side is the default; it stays for empty lines and for points
    // past a line that has another below it.
    uint32_t offset = length;
    trailing = false;
    if (length > 0 && lineX < caretX(index, length)) {
        const QTextLine line = shapedLine(index).lineAt(0);
        // CursorOnCharacter picks the character under the point, not the nearest gap, so that the
        // half can be decided below. Points left of the line go to its start.
        const int units = line.xToCursor(std::max(0.0f, lineX), QTextLine::CursorOnCharacter);
        offset = std::min(charactersBefore(lines_.at(index), units), length - 1);
        const float left = caretX(index, offset), right = caretX(index, offset + 1);
        // In a cell from 10 to 18 the middle is 14, so 15 is trailing and 13 is not.
        trailing = lineX >= (left + right) / 2;
    } else if (length > 0 && index + 1 == lines_.size()) {
        // Past the end of the last line: the trailing side of its last character.
        offset = length - 1;
        trailing = true;
    }
    HitTestMetrics cell = hitTestTextPosition(lineStart(index) + offset);
    return cell;
}

std::vector<HitTestMetrics> TextLayout::hitTestTextRange(uint32_t position, uint32_t length) const
{
    std::vector<HitTestMetrics> cells;
    const uint32_t end = position + length;
    const float height = lineHeight();
    for (int index = 0; index < lines_.size(); ++index) {
        const uint32_t start = lineStart(index), stop = start + lineLength(index);
        if (end <= start || position > stop)
            continue;
        const uint32_t from = std::max(position, start) - start, to = std::min(end, stop) - start;
        HitTestMetrics cell;
        cell.textPosition = start + from;
        cell.left = lineLeft(index) + caretX(index, from);
        cell.width = caretX(index, to) - caretX(index, from);
        // A selected line break shows as a narrow cell at the line's end.
        if (end > stop && index + 1 < lines_.size())
            cell.width += height / 4;
        cell.top = firstTop() + height * static_cast<float>(index);
        cell.height = height;
        // An empty range or an empty last line has no width and gives no rectangle.
        if (cell.width > 0)
            cells.push_back(cell);
    }
    return cells;
}

} // namespace Platform::Text
