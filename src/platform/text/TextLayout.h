#pragma once

#include "platform/text/TextFormat.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QBrush;
class QPainter;
class QTextLayout;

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

// The cell of one character (or the caret place at a line's end) in layout
// coordinates.
struct HitTestMetrics {
    uint32_t textPosition = 0;
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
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
    // The text as drawn: each line cut and ended with the trimming sign
    // where it is wider than the box, the lines joined by "\n".
    std::wstring displayedText() const;
    // One line's height: ascent, descent and line gap of the font.
    float lineHeight() const;
    float baseline() const;

    // Draws with the box's top-left corner at (x, y) in the painter's
    // coordinates, in the colour of `brush`.
    void draw(QPainter& painter, float x, float y, const QBrush& brush) const;

    // Hit tests. Text positions count the wide characters of the text, one
    // per character, each line break one. The text is taken as it was
    // given with "\n" breaks (editors normalise breaks before laying out).
    //
    // The cell of the character at the position (the caret place at the end
    // of a line has width 0).
    HitTestMetrics hitTestTextPosition(uint32_t position) const;
    // The character under the point and whether the point lies on its
    // trailing half; past a line's end, its break (or the text's end) on
    // the leading side.
    HitTestMetrics hitTestPoint(float x, float y, bool& trailing) const;
    // One rectangle per line that the range touches.
    std::vector<HitTestMetrics> hitTestTextRange(uint32_t position, uint32_t length) const;

private:
    QString displayedLine(int index) const;
    // The left edge of line `index` for the alignment, and the top of the
    // first line.
    float lineLeft(int index) const;
    float firstTop() const;
    // Characters of line `index` (without its break) and where it starts.
    uint32_t lineLength(int index) const;
    uint32_t lineStart(int index) const;
    // The line's shaped layout, made on first use.
    const QTextLayout& shapedLine(int index) const;
    // x of the caret before character `offset` of the line, in line units.
    float caretX(int index, uint32_t offset) const;

    std::shared_ptr<const TextFormat> format_;
    QStringList lines_;
    float maxWidth_;
    float maxHeight_;
    TrimmingGranularity trimming_;
    std::shared_ptr<TrimmingSign> trimmingSign_;
    mutable std::vector<std::shared_ptr<QTextLayout>> shaped_;
    std::vector<uint32_t> lineStarts_;
    std::vector<uint32_t> lineLengths_;
};

} // namespace Platform::Text
