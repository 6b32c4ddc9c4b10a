/*
 * Turns a font choice into an open face and the pixel metrics that glyphs and strike lines are
 * scaled by; setFont throws before it changes a member when no face can be made, so the previous
 * font stays whole.
 */
#include "resource/FontFace.h"

#include "media/Direct2DService.h"
#include "system/Exception.h"

namespace Resource {

void FontFace::setFont(const std::wstring& name, float fontSize, bool bold, bool italic, bool strike,
                       bool isVertical)
{
    auto font = Media::Direct2DService::Get().fontManager.getFont(name, bold, italic);
    auto fontFace = font->createFontFace();
    if (!fontFace)
        throw System::Exception::hresultError("font->CreateFontFace", "Resource::FontFace::setFont", -1,
                                              "the font file cannot be opened");
    face.set(std::move(fontFace));
    size = fontSize;
    vertical = isVertical;
    const Platform::Text::FontMetrics& metrics = face.resource->metrics();
    // At 20 pixels and 2048 units per em this is about 0.0098, so an ascent of 1900 units becomes
    // about 18.6 pixels.
    scale = fontSize / static_cast<float>(metrics.designUnitsPerEm);
    // A vertical column is one em wide with its baseline in the middle, which matches the centring
    // offset of setGlyphVertical.
    if (vertical) {
        lineHeight = fontSize;
        baseline = fontSize * 0.5f;
    } else {
        baseline = static_cast<float>(metrics.ascent) * scale;
        lineHeight = (static_cast<float>(metrics.ascent) + static_cast<float>(metrics.lineGap)
                      + static_cast<float>(metrics.descent))
                     * scale;
    }
    strikePosition = static_cast<float>(metrics.strikethroughPosition) * scale;
    strikeThickness = strike ? static_cast<float>(metrics.strikethroughThickness) * scale : 0.0f;
}

} // namespace Resource
