/*
 * Checks font faces by comparing the metrics they report with the outlines they draw, so that each
 * vouches for the other. A helper finds a face by family, weight and style, and another draws one
 * glyph and returns its bounding box. Where the em size in pixels equals the design units per em,
 * box and metrics share one scale and can be compared directly. Outlines have y pointing down from
 * the baseline, whereas the vertical metrics count upwards, hence the changed signs. The remaining
 * tests cover vertical variants, simulated styles, runs of glyphs and colour pictures.
 */
#include "platform/text/FontCollection.h"
#include "platform/text/FontFace.h"
#include "platform/text/WriteFactory.h"

#include <gtest/gtest.h>

using namespace Platform::Text;

namespace {

// Null when the family is missing or nothing matches. The face may carry simulations if the family
// lacks the weight or style asked for.
std::shared_ptr<FontFace> face(const std::wstring& familyName, int weight = 400,
                               FontStyle style = FontStyle::Normal)
{
    static WriteFactory factory;
    auto fonts = factory.systemFontCollection();
    size_t index = 0;
    if (!fonts->findFamilyName(familyName, index))
        return nullptr;
    auto font = fonts->family(index)->firstMatchingFont(weight, 5, style);
    return font ? font->createFontFace() : nullptr;
}

// The glyph's origin is at (0, 0), so the left edge of the box is its left bearing in pixels.
// boundingRect follows the curves themselves; controlPointRect could be larger and would upset the
// comparisons.
QRectF outlineBox(const FontFace& f, uint16_t glyph, float size)
{
    QPainterPath path;
    EXPECT_EQ(f.glyphRunOutline(size, &glyph, nullptr, 1, path), 0);
    return path.boundingRect();
}

TEST(FontFace, MetricsComeFromTheFontTables)
{
    auto dejavu = face(L"DejaVu Sans");
    ASSERT_TRUE(dejavu);
    const FontMetrics& m = dejavu->metrics();
    EXPECT_EQ(m.designUnitsPerEm, 2048);
    EXPECT_GT(m.ascent, 1500);
    EXPECT_GT(m.descent, 400);
    EXPECT_GT(m.strikethroughThickness, 0);
    EXPECT_GT(m.strikethroughPosition, 0);
    auto noto = face(L"Noto Sans CJK JP");
    ASSERT_TRUE(noto);
    EXPECT_EQ(noto->metrics().designUnitsPerEm, 1000);
}

TEST(FontFace, GlyphIndicesAreZeroForMissingCharacters)
{
    auto dejavu = face(L"DejaVu Sans");
    auto noto = face(L"Noto Sans CJK JP");
    ASSERT_TRUE(dejavu && noto);
    // The second character is in the Noto font but not in DejaVu. The last two, a lone surrogate
    // and the highest code point, are no characters at all and must give glyph 0 rather than an
    // error.
    const uint32_t text[] = {U'A', U'\u3042', 0xD800, 0x10FFFF};
    uint16_t glyphs[4];
    dejavu->glyphIndices(text, 4, glyphs);
    EXPECT_NE(glyphs[0], 0);
    EXPECT_EQ(glyphs[1], 0);
    EXPECT_EQ(glyphs[2], 0);
    EXPECT_EQ(glyphs[3], 0);
    noto->glyphIndices(text, 2, glyphs);
    EXPECT_NE(glyphs[0], 0);
    EXPECT_NE(glyphs[1], 0);
}

TEST(FontFace, HorizontalBearingsMatchTheOutline)
{
    auto dejavu = face(L"DejaVu Sans");
    ASSERT_TRUE(dejavu);
    const float size = 2048; // one pixel per design unit
    for (uint32_t c : {U'A', U'g', U'j', U'W', U'.'}) {
        const uint16_t glyph = dejavu->glyphIndex(c);
        const GlyphMetrics m = dejavu->designGlyphMetrics(glyph);
        const QRectF box = outlineBox(*dejavu, glyph, size);
        EXPECT_NEAR(box.left(), m.leftSideBearing, 1.0) << c;
        // The right bearing is the gap between the ink and the advance, so the ink ends at the
        // advance less that bearing.
        EXPECT_NEAR(box.right(), static_cast<double>(m.advanceWidth) - m.rightSideBearing, 1.0) << c;
        EXPECT_GT(m.advanceWidth, 0u);
    }
    EXPECT_EQ(dejavu->designGlyphMetrics(dejavu->glyphIndex(U'A')).advanceWidth, 1401u);
}

TEST(FontFace, VerticalMetricsPlaceGlyphsUnderTheirOrigin)
{
    auto noto = face(L"Noto Sans CJK JP");
    ASSERT_TRUE(noto);
    const float size = 1000;
    for (uint32_t c : {U'\u3042', U'\u6F22', U'A'}) {
        const uint16_t glyph = noto->glyphIndex(c);
        const GlyphMetrics m = noto->designGlyphMetrics(glyph);
        const QRectF box = outlineBox(*noto, glyph, size);
        // y is down in the outline: its top is -yMax.
        EXPECT_NEAR(-box.top(), m.verticalOriginY - m.topSideBearing, 1.0) << c;
        // The lowest ink lies at the vertical origin less the advance height plus the bottom
        // bearing. With an origin of 880 and a height of 1000 the cell ends at -120, below the
        // baseline; the cast keeps that negative, where unsigned arithmetic would wrap.
        EXPECT_NEAR(-box.bottom(), m.verticalOriginY - static_cast<double>(m.advanceHeight) + m.bottomSideBearing,
                    1.0)
            << c;
    }
    const GlyphMetrics a = noto->designGlyphMetrics(noto->glyphIndex(U'\u3042'));
    EXPECT_EQ(a.advanceHeight, 1000u);
    EXPECT_EQ(a.verticalOriginY, 880);
}

TEST(FontFace, VerticalVariantsTurnPunctuationAndLongMarks)
{
    auto noto = face(L"Noto Sans CJK JP");
    ASSERT_TRUE(noto);
    EXPECT_TRUE(noto->hasVerticalGlyphVariants());
    const uint32_t text[] = {U'\u3001', U'\u30FC', U'\uFF08', U'\u6F22'};
    uint16_t nominal[4];
    uint16_t vertical[4];
    noto->glyphIndices(text, 4, nominal);
    // A glyph without a vertical form comes back unchanged, as the ideograph at index 3 does, so
    // the result can be drawn without a further check.
    noto->verticalGlyphVariants(nominal, 4, vertical);
    EXPECT_NE(vertical[0], nominal[0]);
    EXPECT_NE(vertical[1], nominal[1]);
    EXPECT_NE(vertical[2], nominal[2]);
    EXPECT_EQ(vertical[3], nominal[3]);
    // The long vowel mark lies across in horizontal text and upright in vertical text.
    const QRectF across = outlineBox(*noto, nominal[1], 100);
    const QRectF upright = outlineBox(*noto, vertical[1], 100);
    EXPECT_GT(across.width(), across.height() * 3);
    EXPECT_GT(upright.height(), upright.width() * 3);

    auto dejavu = face(L"DejaVu Sans");
    const uint16_t glyph = dejavu->glyphIndex(U'A');
    // Starts at 0 so that the comparison fails if the call leaves the output unwritten.
    uint16_t variant = 0;
    dejavu->verticalGlyphVariants(&glyph, 1, &variant);
    EXPECT_EQ(variant, glyph);
}

TEST(FontFace, SimulatedBoldIsWiderAndSimulatedObliqueLeans)
{
    auto regular = face(L"DejaVu Math TeX Gyre");
    auto bold = face(L"DejaVu Math TeX Gyre", 700);
    auto oblique = face(L"DejaVu Math TeX Gyre", 400, FontStyle::Italic);
    ASSERT_TRUE(regular && bold && oblique);
    ASSERT_EQ(bold->simulations(), SimulationBold);
    // One index serves all three faces, because the bold and the oblique are simulated from the
    // same regular face.
    const uint16_t glyph = regular->glyphIndex(U'I');
    const QRectF plain = outlineBox(*regular, glyph, 100);
    const QRectF thick = outlineBox(*bold, glyph, 100);
    const QRectF leaning = outlineBox(*oblique, glyph, 100);
    EXPECT_GT(thick.width(), plain.width() + 2);
    EXPECT_GT(bold->designGlyphMetrics(glyph).advanceWidth, regular->designGlyphMetrics(glyph).advanceWidth);
    EXPECT_GT(leaning.width(), plain.width() + 5);
    EXPECT_NEAR(leaning.bottom(), plain.bottom(), 0.5);
}

TEST(FontFace, RunOutlinesFollowTheAdvances)
{
    auto dejavu = face(L"DejaVu Sans");
    const uint16_t glyphs[] = {dejavu->glyphIndex(U'l'), dejavu->glyphIndex(U'l')};
    QPainterPath one;
    QPainterPath two;
    ASSERT_EQ(dejavu->glyphRunOutline(20, glyphs, nullptr, 1, one), 0);
    ASSERT_EQ(dejavu->glyphRunOutline(20, glyphs, nullptr, 2, two), 0);
    // Both glyphs are the same, so the right edges of the two runs differ by exactly the first
    // advance, here scaled from design units to 20 pixels per em.
    const double advance = dejavu->designGlyphMetrics(glyphs[0]).advanceWidth * 20.0 / 2048;
    EXPECT_NEAR(two.boundingRect().right() - one.boundingRect().right(), advance, 1e-3);
    // With winding fill, glyphs that overlap in a run stay solid; QPainterPath's default odd-even
    // rule would cut holes where they cross.
    EXPECT_EQ(two.fillRule(), Qt::WindingFill);
    // Given advances are in pixels and replace the font's own. The second moves no glyph, so it
    // can be 0.
    const float advances[] = {50, 0};
    ASSERT_EQ(dejavu->glyphRunOutline(20, glyphs, advances, 2, two), 0);
    EXPECT_NEAR(two.boundingRect().right() - one.boundingRect().right(), 50, 1e-3);
}

TEST(FontFace, ColourEmojiComeAsPictures)
{
    auto emoji = face(L"Noto Color Emoji");
    if (!emoji)
        GTEST_SKIP() << "no colour emoji font installed";
    const uint16_t glyph = emoji->glyphIndex(0x1F600);
    ASSERT_NE(glyph, 0);
    ColorGlyph colour;
    ASSERT_TRUE(emoji->colorGlyph(glyph, 64, colour));
    ASSERT_FALSE(colour.bitmap.isNull());
    // The expected width is about 79.9, so anything from roughly 64 to 96 passes.
    EXPECT_NEAR(colour.bitmapRect.width(), 64 * 136.0 / 109, 16);
    EXPECT_LT(colour.bitmapRect.top(), -30);
    int opaque = 0;
    for (int y = 0; y < colour.bitmap.height(); ++y)
        for (int x = 0; x < colour.bitmap.width(); ++x)
            opaque += qAlpha(colour.bitmap.pixel(x, y)) == 255;
    // More than a third of the pixels must be fully opaque, which a blank or wholly transparent
    // bitmap would not reach.
    EXPECT_GT(opaque, colour.bitmap.width() * colour.bitmap.height() / 3);

    auto dejavu = face(L"DejaVu Sans");
    EXPECT_FALSE(dejavu->colorGlyph(dejavu->glyphIndex(U'A'), 64, colour));
}

} // namespace
