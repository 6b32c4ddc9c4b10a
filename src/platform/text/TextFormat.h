#pragma once

#include "platform/text/FontTypes.h"

#include <QFont>

#include <memory>
#include <string>

namespace Platform::Text {

enum class TextAlignment { Leading, Trailing, Center };
enum class ParagraphAlignment { Near, Far, Center };
enum class TrimmingGranularity { None, Character, Word };

// The mark drawn where trimmed text is cut ("…").
class TrimmingSign {
public:
    TrimmingSign() = default;
};

// A font and paragraph style for interface text: family, size in pixels,
// weight, style, alignment and trimming. Lines never wrap.
class TextFormat {
public:
    TextFormat(std::wstring familyName, float size, int weight = 400, FontStyle style = FontStyle::Normal);

    const std::wstring& familyName() const { return familyName_; }
    float fontSize() const { return size_; }
    int fontWeight() const { return weight_; }
    FontStyle fontStyle() const { return style_; }
    const QFont& font() const { return font_; }

    TextAlignment textAlignment() const { return textAlignment_; }
    ParagraphAlignment paragraphAlignment() const { return paragraphAlignment_; }
    void setTextAlignment(TextAlignment alignment) { textAlignment_ = alignment; }
    void setParagraphAlignment(ParagraphAlignment alignment) { paragraphAlignment_ = alignment; }

    TrimmingGranularity trimming() const { return trimming_; }
    const std::shared_ptr<TrimmingSign>& trimmingSign() const { return trimmingSign_; }
    void setTrimming(TrimmingGranularity granularity, std::shared_ptr<TrimmingSign> sign);

private:
    std::wstring familyName_;
    float size_;
    int weight_;
    FontStyle style_;
    QFont font_;
    TextAlignment textAlignment_ = TextAlignment::Leading;
    ParagraphAlignment paragraphAlignment_ = ParagraphAlignment::Near;
    TrimmingGranularity trimming_ = TrimmingGranularity::None;
    std::shared_ptr<TrimmingSign> trimmingSign_;
};

// A QFont of `size` pixels whatever the device's resolution (the system
// draws at 96 dpi).
QFont makeFont(const std::wstring& family, float size, int weight, FontStyle style);

} // namespace Platform::Text
