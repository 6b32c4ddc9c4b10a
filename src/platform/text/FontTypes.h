#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace Platform::Text {

enum class FontStyle { Normal, Oblique, Italic };

// Styles made by transforming outlines when the family lacks the face.
enum FontSimulations : uint32_t {
    SimulationNone = 0,
    SimulationBold = 1,
    SimulationOblique = 2,
};

// Font-wide metrics in design units (y up: positive values lie above the
// baseline, except descent, which counts downwards).
struct FontMetrics {
    uint16_t designUnitsPerEm = 0;
    uint16_t ascent = 0;
    uint16_t descent = 0;
    int16_t lineGap = 0;
    uint16_t capHeight = 0;
    uint16_t xHeight = 0;
    int16_t underlinePosition = 0;
    uint16_t underlineThickness = 0;
    int16_t strikethroughPosition = 0;
    uint16_t strikethroughThickness = 0;
};

// One glyph's design metrics in design units. The side bearings are the
// distances from the advance box to the ink box (negative when ink passes
// beyond the advance); verticalOriginY is the height of the vertical origin
// above the baseline.
struct GlyphMetrics {
    int32_t leftSideBearing = 0;
    uint32_t advanceWidth = 0;
    int32_t rightSideBearing = 0;
    int32_t topSideBearing = 0;
    uint32_t advanceHeight = 0;
    int32_t bottomSideBearing = 0;
    int32_t verticalOriginY = 0;
};

// A colour glyph as the font draws it: coloured outline layers, or a picture.
// Coordinates are pixels relative to the glyph origin on the baseline, y down.
struct ColorGlyphLayer {
    QPainterPath outline;
    bool useTextColor = false; // the layer takes the text's own colour
    float r = 0, g = 0, b = 0, a = 1;
};

struct ColorGlyph {
    std::vector<ColorGlyphLayer> layers;
    QImage bitmap;    // premultiplied; set instead of layers for picture glyphs
    QRectF bitmapRect;
};

} // namespace Platform::Text
