/*
 * Builds the QFont once, with the format, so that layouts can share it.
 */
#include "platform/text/TextFormat.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace Platform::Text {

QFont makeFont(const std::wstring& family, float size, int weight, FontStyle style)
{
    QFont font(QString::fromStdWString(family));
    // Whole pixels keep the size independent of the device's resolution.
    const float pixels = std::isfinite(size) ? size : 1.0f;
    // Rounds to a whole pixel of at least 1, because Qt refuses a pixel size of zero: 12.5 becomes
    // 13 and 0.2 becomes 1. fontSize() still returns the unrounded value.
    font.setPixelSize(std::clamp(static_cast<int>(std::lround(pixels)), 1, 16384));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setStyle(style == FontStyle::Italic ? QFont::StyleItalic
                  : style == FontStyle::Oblique ? QFont::StyleOblique
                                                : QFont::StyleNormal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// The font is made from the member familyName_, as the parameter has been moved from by then;
// familyName_ must stay declared before font_.
TextFormat::TextFormat(std::wstring familyName, float size, int weight, FontStyle style)
    : familyName_(std::move(familyName)), size_(size), weight_(weight), style_(style),
      font_(makeFont(familyName_, size, weight, style))
{
}

void TextFormat::setTrimming(TrimmingGranularity granularity, std::shared_ptr<TrimmingSign> sign)
{
    trimming_ = granularity;
    trimmingSign_ = std::move(sign);
}

} // namespace Platform::Text
