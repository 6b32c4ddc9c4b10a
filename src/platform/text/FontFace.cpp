/*
 * Answers font queries by forwarding to a shared face object, and adds its own simulation flags
 * where the answer depends on them. Glyph lookup, vertical variants and font-wide metrics ignore
 * the flags, while glyph metrics, outlines and colour glyphs receive them. Array calls go through
 * the face one glyph at a time.
 */
#include "platform/text/FontFace.h"

#include "platform/text/FaceData.h"

#include <QTransform>

namespace Platform::Text {

FontFace::FontFace(std::shared_ptr<FaceData> data, uint32_t simulations)
    : data_(std::move(data)), simulations_(simulations)
{
}

const FontMetrics& FontFace::metrics() const
{
    return data_->metrics();
}

uint32_t FontFace::glyphCount() const
{
    return data_->glyphCount();
}

const std::string& FontFace::filePath() const
{
    return data_->path();
}

int FontFace::faceIndex() const
{
    return data_->index();
}

void FontFace::glyphIndices(const uint32_t* codePoints, size_t count, uint16_t* glyphs) const
{
    for (size_t i = 0; i < count; ++i)
        glyphs[i] = data_->glyphIndex(codePoints[i]);
}

uint16_t FontFace::glyphIndex(uint32_t codePoint) const
{
    return data_->glyphIndex(codePoint);
}

void FontFace::designGlyphMetrics(const uint16_t* glyphs, size_t count, GlyphMetrics* metrics) const
{
    for (size_t i = 0; i < count; ++i)
        metrics[i] = data_->glyphMetrics(glyphs[i], simulations_);
}

GlyphMetrics FontFace::designGlyphMetrics(uint16_t glyph) const
{
    return data_->glyphMetrics(glyph, simulations_);
}

bool FontFace::hasVerticalGlyphVariants() const
{
    return data_->hasVerticalVariants();
}

void FontFace::verticalGlyphVariants(const uint16_t* glyphs, size_t count, uint16_t* variants) const
{
    // Each entry is read before its slot is written, so `glyphs` and `variants` may be the same
    // array.
    for (size_t i = 0; i < count; ++i)
        variants[i] = data_->verticalVariant(glyphs[i]);
}

int FontFace::glyphRunOutline(float emSize, const uint16_t* glyphs, const float* advances, size_t count,
                              QPainterPath& outline) const
{
    // Drops whatever path the caller passed in. If a glyph fails later, the path keeps the glyphs
    // added before it.
    outline = QPainterPath();
    outline.setFillRule(Qt::WindingFill);
    // Pixels per design unit: 16 pixels over 2048 units gives 0.0078125, so an advance of 1024
    // units moves the pen 8 pixels.
    const double scale = static_cast<double>(emSize) / data_->metrics().designUnitsPerEm;
    double x = 0;
    for (size_t i = 0; i < count; ++i) {
        QPainterPath design;
        const int error = data_->outline(glyphs[i], simulations_, design);
        if (error != 0)
            return error;
        QTransform transform(scale, 0, 0, scale, x, 0);
        outline.addPath(transform.map(design));
        // Given advances are already in pixels and are not scaled.
        x += advances != nullptr ? advances[i] : data_->glyphMetrics(glyphs[i], simulations_).advanceWidth * scale;
    }
    return 0;
}

bool FontFace::colorGlyph(uint16_t glyph, float emSize, ColorGlyph& result) const
{
    return data_->colorGlyph(glyph, emSize, simulations_, result);
}

} // namespace Platform::Text
