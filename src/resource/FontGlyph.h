#pragma once

#include "platform/text/FontTypes.h"

#include <cstdint>

namespace Resource {

class FontFace;

// One glyph of the current font in pixels: advances, offsets from the pen,
// side bearings (distance from the advance box to the ink) and overhangs
// (how far the ink passes the advance box).
class FontGlyph {
public:
    // The nominal glyph of the code point, for horizontal text.
    void setGlyph(const FontFace& font, uint32_t codePoint);
    // Its vertical form; the glyph is centred on its advance (offset x) and
    // hangs from its vertical origin (offset y). The overhangs are kept.
    void setGlyphVertical(const FontFace& font, uint32_t codePoint);

    float advanceX = 0;
    float advanceY = 0;
    float offsetX = 0;
    float offsetY = 0;
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    float leftOverhang = 0;
    float rightOverhang = 0;
    float topOverhang = 0;
    float bottomOverhang = 0;
    uint32_t codePoint = 0;
    uint16_t glyphIndex = 0;
    Platform::Text::GlyphMetrics metrics;

private:
    void takeMetrics(const FontFace& font);
};

} // namespace Resource
