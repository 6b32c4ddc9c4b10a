#pragma once

#include "platform/text/FontTypes.h"

#include <memory>
#include <string>

namespace Platform::Text {

class FaceData;

// One face of a font file at any size, with its simulations: metrics, glyph
// indices, design metrics, vertical variants, outlines and colour glyphs.
// Safe to use from several threads (the face is locked per call).
class FontFace {
public:
    FontFace(std::shared_ptr<FaceData> data, uint32_t simulations);

    const FontMetrics& metrics() const;
    uint32_t simulations() const { return simulations_; }
    uint32_t glyphCount() const;
    const std::string& filePath() const;
    int faceIndex() const;

    // Nominal glyphs of code points; 0 (the missing glyph) where the font has none.
    void glyphIndices(const uint32_t* codePoints, size_t count, uint16_t* glyphs) const;
    uint16_t glyphIndex(uint32_t codePoint) const;
    void designGlyphMetrics(const uint16_t* glyphs, size_t count, GlyphMetrics* metrics) const;
    GlyphMetrics designGlyphMetrics(uint16_t glyph) const;

    bool hasVerticalGlyphVariants() const;
    // The forms for vertical writing; a glyph without one stays as it is.
    void verticalGlyphVariants(const uint16_t* glyphs, size_t count, uint16_t* variants) const;

    // The outlines of a run of glyphs at `emSize` pixels, each placed after the
    // previous one by its advance (or by `advances` when given), origin at the
    // first glyph's baseline, y down, nonzero winding. Returns the font
    // engine's error code, 0 when it worked.
    int glyphRunOutline(float emSize, const uint16_t* glyphs, const float* advances, size_t count,
                        QPainterPath& outline) const;

    // The glyph's colour form at `emSize` pixels, when the font has one.
    bool colorGlyph(uint16_t glyph, float emSize, ColorGlyph& result) const;

private:
    std::shared_ptr<FaceData> data_;
    uint32_t simulations_;
};

} // namespace Platform::Text
