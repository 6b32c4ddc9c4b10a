/*
 * Looks up one glyph of the current font and scales its design metrics to pixels. It reads the
 * face and scale held by FontFace, so setFont must have succeeded first, and a glyph has to be set
 * again after the font changes.
 */
#include "resource/FontGlyph.h"

#include "resource/FontFace.h"

namespace Resource {
namespace {

// A negative side bearing means ink outside the advance box: -1.5 gives an overhang of 1.5, while
// 2 gives 0.
float overhang(float bearing)
{
    return bearing < 0 ? -bearing : 0.0f;
}

} // namespace

// Works on glyphIndex, so both setters choose the glyph before they call this.
void FontGlyph::takeMetrics(const FontFace& font)
{
    metrics = font.face.resource->designGlyphMetrics(glyphIndex);
    const float scale = font.scale;
    advanceX = static_cast<float>(metrics.advanceWidth) * scale;
    advanceY = static_cast<float>(metrics.advanceHeight) * scale;
    left = static_cast<float>(metrics.leftSideBearing) * scale;
    right = static_cast<float>(metrics.rightSideBearing) * scale;
    top = static_cast<float>(metrics.topSideBearing) * scale;
    bottom = static_cast<float>(metrics.bottomSideBearing) * scale;
}

void FontGlyph::setGlyph(const FontFace& font, uint32_t code)
{
    codePoint = code;
    glyphIndex = font.face.resource->glyphIndex(code);
    takeMetrics(font);
    leftOverhang = overhang(left);
    rightOverhang = overhang(right);
    topOverhang = overhang(top);
    bottomOverhang = overhang(bottom);
    offsetX = 0;
    offsetY = 0;
}

void FontGlyph::setGlyphVertical(const FontFace& font, uint32_t code)
{
    codePoint = code;
    const uint16_t nominal = font.face.resource->glyphIndex(code);
    // The vertical form can be a different glyph with its own metrics, so it replaces the nominal
    // one before the metrics are taken.
    font.face.resource->verticalGlyphVariants(&nominal, 1, &glyphIndex);
    takeMetrics(font);
    offsetX = -advanceX / 2;
    offsetY = static_cast<float>(metrics.verticalOriginY) * font.scale;
}

} // namespace Resource
