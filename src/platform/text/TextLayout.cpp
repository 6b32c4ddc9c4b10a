#include "platform/text/TextLayout.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace Platform::Text {
namespace {

QStringList splitLines(const std::wstring& text)
{
    QString all = QString::fromStdWString(text);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QChar(u'\r'), QChar(u'\n'));
    all.replace(QChar(0x2028), QChar(u'\n'));
    all.replace(QChar(0x2029), QChar(u'\n'));
    return all.split(QChar(u'\n'));
}

QString withoutTrailingSpace(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

} // namespace

TextLayout::TextLayout(std::shared_ptr<const TextFormat> format, const std::wstring& text, float maxWidth,
                       float maxHeight)
    : format_(std::move(format)), lines_(splitLines(text)), maxWidth_(maxWidth), maxHeight_(maxHeight),
      trimming_(format_->trimming()), trimmingSign_(format_->trimmingSign())
{
}

void TextLayout::setTrimming(TrimmingGranularity granularity, std::shared_ptr<TrimmingSign> sign)
{
    trimming_ = granularity;
    trimmingSign_ = std::move(sign);
}

float TextLayout::lineHeight() const
{
    const QFontMetricsF metrics(format_->font());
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
        float offset = 0;
        if (format_->textAlignment() == TextAlignment::Trailing)
            offset = maxWidth_ - width;
        else if (format_->textAlignment() == TextAlignment::Center)
            offset = (maxWidth_ - width) / 2;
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
    painter.setPen(QPen(brush, 1.0));
    const float ascent = static_cast<float>(fontMetrics.ascent());
    for (int i = 0; i < lines_.size(); ++i) {
        const QString line = displayedLine(i);
        float left = x;
        if (format_->textAlignment() != TextAlignment::Leading) {
            const float width = static_cast<float>(fontMetrics.horizontalAdvance(withoutTrailingSpace(line)));
            left += format_->textAlignment() == TextAlignment::Trailing ? maxWidth_ - width : (maxWidth_ - width) / 2;
        }
        if (!line.isEmpty())
            painter.drawText(QPointF(left, top + ascent + height * static_cast<float>(i)), line);
    }
}

} // namespace Platform::Text
