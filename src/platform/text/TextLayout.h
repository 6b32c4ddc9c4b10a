#pragma once

#include "platform/text/TextFormat.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QBrush;
class QPainter;

namespace Platform::Text {

struct TextMetrics {
    float left = 0;
    float top = 0;
    float width = 0;                          // widest line without trailing white space
    float widthIncludingTrailingWhitespace = 0;
    float height = 0;                         // all lines
    float layoutWidth = 0;
    float layoutHeight = 0;
    uint32_t lineCount = 0;
};

// Interface text laid out in a box: one line per line break (no wrapping),
// aligned and trimmed as its format says.
class TextLayout {
public:
    TextLayout(std::shared_ptr<const TextFormat> format, const std::wstring& text, float maxWidth, float maxHeight);

    const TextFormat& format() const { return *format_; }
    float maxWidth() const { return maxWidth_; }
    float maxHeight() const { return maxHeight_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    void setMaxHeight(float height) { maxHeight_ = height; }
    void setTrimming(TrimmingGranularity granularity, std::shared_ptr<TrimmingSign> sign);

    TextMetrics metrics() const;
    // One line's height: ascent, descent and line gap of the font.
    float lineHeight() const;
    float baseline() const;

    // Draws with the box's top-left corner at (x, y) in the painter's
    // coordinates, in the colour of `brush`.
    void draw(QPainter& painter, float x, float y, const QBrush& brush) const;

private:
    QString displayedLine(int index) const;

    std::shared_ptr<const TextFormat> format_;
    QStringList lines_;
    float maxWidth_;
    float maxHeight_;
    TrimmingGranularity trimming_;
    std::shared_ptr<TrimmingSign> trimmingSign_;
};

} // namespace Platform::Text
