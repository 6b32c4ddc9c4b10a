/*
 * Checks the layout and painting of text that carries control tags, by comparing sizes, ink,
 * colours and character cells with values worked out from font metrics. Options and makeText build
 * a TextDraw; layoutLines then measures it, and the tests call it before they read margins,
 * content size or image size. Drawing hands finished rows to a surface callback or goes into a GPU
 * image. With perCharacter set, drawing lays the characters out as separate cells and records them
 * in `cells`. Later fixtures repeat this on GPU images and on random tag texts.
 */
#include "media/TextDraw.h"

#include "media/Color.h"
#include "media/GpuServices.h"
#include "media/ResourceBuffer.h"

#include "platform/draw2d/PixelProbe.h"
#include "platform/draw2d/SurfaceFormat.h"
#include "platform/text/FontCollection.h"
#include "platform/text/FontFace.h"
#include "resource/DrawingTestServices.h"
#include "setting/StyleValue.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Media::ColorRGBA;
using Media::TextDraw;

const ColorRGBA white{1, 1, 1, 1};
const ColorRGBA black{0, 0, 0, 1};

// The constructor's arguments by name, so that a test states only what it changes. The defaults
// show the whole text at once.
struct Options {
    const wchar_t* font = L"DejaVu Sans";
    float size = 40;
    float outline = 0;
    // The opacity of the shadow; 0 draws none. Its offset comes from the font size: 0.05 * 40 = 2
    // pixels.
    float shadow = 0;
    bool rounded = true;
    bool bold = false;
    bool italic = false;
    bool vertical = false;
    // 0 puts short lines at the start, 1 at the end of the longest line.
    float alignment = 0;
    // Pixels added between neighbours, not after the last one: 7 widens a line of three characters
    // by 14.
    float characterSpacing = 0;
    float lineSpacing = 0;
    double time = 0;
    // Characters per second, so 10 shows one every 0.1 seconds. 0 gives every character the time
    // 0.
    double speed = 0;
    ColorRGBA text = white;
    ColorRGBA decoration = black;
};

// The text is kept by pointer: literals, or strings that outlive the object.
std::unique_ptr<TextDraw> makeText(const wchar_t* text, const Options& o = {})
{
    // The arguments are positional, and neighbours often share a type, so swapping two of them
    // would compile without a word.
    return std::make_unique<TextDraw>(text, o.font, o.size, o.outline, o.shadow, o.rounded, o.bold, o.italic,
                                      o.vertical, o.alignment, o.characterSpacing, o.lineSpacing, o.time, o.speed,
                                      o.text, o.decoration);
}

// Passes on only the pointer, so the caller's string has to live as long as the returned object.
std::unique_ptr<TextDraw> makeText(const std::wstring& text, const Options& o = {})
{
    return makeText(text.c_str(), o);
}
// A temporary string would be gone at the end of the statement, leaving TextDraw with a dangling
// pointer. Overload resolution prefers this deleted version for temporaries and turns the mistake
// into a compile error.
std::unique_ptr<TextDraw> makeText(std::wstring&& text, const Options& o = {}) = delete;

// Measures and draws into a picture of the measured size (premultiplied
// 8-bit, as a GPU image of that format would hold it).
QImage measureAndDraw(TextDraw& text, int* uploads = nullptr)
{
    // The image size is known only after the layout, so this has to come first.
    text.layoutLines(nullptr);
    const int width = text.imageWidth();
    const int height = text.imageHeight();
    // A zero side would make a null QImage. Text without any extent gives one transparent pixel
    // instead and is not drawn.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (width == 0 || height == 0)
        return image;
    Media::RenderTargetSurface surface{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 87,
                                       [&](const uint8_t* rows, size_t pitch) {
                                           // Copied row by row, since the pitch of the painted
                                           // rows need not equal the length of the image's scan
                                           // lines.
                                           for (int y = 0; y < height; ++y)
                                               std::memcpy(image.scanLine(y), rows + pitch * y, width * 4u);
                                           if (uploads)
                                               ++*uploads;
                                       }};
    text.drawToSurface(surface);
    return image;
}

// Smallest rectangle around the pixels whose alpha exceeds the threshold, or a null one if there
// are none. A null area stands for the whole image; other areas are not clipped, so they must lie
// inside it. A threshold of 254 keeps only fully opaque pixels.
QRect inkBox(const QImage& image, QRect area = {}, int threshold = 0)
{
    if (area.isNull())
        area = image.rect();
    QRect box;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > threshold)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Null if the family is not installed, which the emoji test uses to skip itself.
std::shared_ptr<Platform::Text::FontFace> face(const std::wstring& family)
{
    auto fonts = Media::Direct2DService::Get().writeFactory->systemFontCollection();
    size_t index = 0;
    if (!fonts->findFamilyName(family, index))
        return nullptr;
    return fonts->family(index)->firstMatchingFont(400, 5, Platform::Text::FontStyle::Normal)->createFontFace();
}

class TextDrawTest : public ::testing::Test {
protected:
    ::Test::DrawingServices services;
};

TEST_F(TextDrawTest, LatinGlyphsSitWhereTheDesignMetricsPutThem)
{
    const std::wstring string = L"AVg";
    auto text = makeText(string);
    const QImage drawn = measureAndDraw(*text);

    // Reference: the outlines placed by the font's own advances.
    auto dejavu = face(L"DejaVu Sans");
    // Converts the font's design units to pixels at size 40. With 2048 units per em, an advance of
    // 1024 units would be 20 pixels.
    const float scale = 40.0f / dejavu->metrics().designUnitsPerEm;
    float advance = 0;
    const float baseline = dejavu->metrics().ascent * scale;
    // The line feed distance is ascent, gap and descent together, while the baseline lies one
    // ascent below the top of the line.
    const float lineHeight = (dejavu->metrics().ascent + dejavu->metrics().lineGap + dejavu->metrics().descent) * scale;
    QImage reference(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::transparent);
    QPainter painter(&reference);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each glyph moves the pen by its own advance only. "AV" is a pair that fonts commonly kern,
    // so the match shows that TextDraw applies no pair adjustment.
    for (wchar_t c : string) {
        const uint16_t glyph = dejavu->glyphIndex(c);
        QPainterPath outline;
        dejavu->glyphRunOutline(40, &glyph, nullptr, 1, outline);
        // The outline is relative to the pen on the baseline, so it is shifted by the margins, the
        // advance so far and the baseline.
        painter.fillPath(outline.translated(text->leftMargin + advance, text->topMargin + baseline), Qt::white);
        advance += dejavu->designGlyphMetrics(glyph).advanceWidth * scale;
    }
    painter.end();

    EXPECT_NEAR(text->contentWidth, advance, 1e-3);
    EXPECT_NEAR(text->contentHeight, lineHeight, 1e-3);
    EXPECT_EQ(text->characterCount, 3);
    // The largest difference of coverage at any pixel; an average would hide a single misplaced
    // edge.
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(reference.pixel(x, y))));
    EXPECT_LE(worst, 2) << "tolerance: 2/255 of coverage";
    // Nothing is cut at the image's edges.
    const QRect box = inkBox(drawn);
    EXPECT_GT(box.left(), 0);
    EXPECT_GT(box.top(), 0);
    EXPECT_LT(box.right(), drawn.width() - 1);
    EXPECT_LT(box.bottom(), drawn.height() - 1);
}

TEST_F(TextDrawTest, JapaneseTakesOneEmPerCharacter)
{
    Options o;
    o.font = L"Noto Sans CJK JP";
    o.size = 32;
    const std::wstring string = L"日本語";
    auto text = makeText(string, o);
    const QImage drawn = measureAndDraw(*text);
    // Three characters of one em: 3 * 32 = 96.
    EXPECT_NEAR(text->contentWidth, 96.0f, 1e-3);
    for (int i = 0; i < 3; ++i) {
        // The em square of character i starts 32 * i pixels after the margin. Cutting the margin
        // to a whole pixel is part of why the centre gets a tolerance.
        const QRect em(static_cast<int>(text->leftMargin) + 32 * i, 0, 32, drawn.height());
        const QRect box = inkBox(drawn, em.intersected(drawn.rect()));
        ASSERT_FALSE(box.isNull()) << i;
        EXPECT_NEAR(box.center().x(), em.center().x(), 3) << i;
    }
}

TEST_F(TextDrawTest, VerticalTextUsesVerticalFormsCentredOnTheColumn)
{
    Options o;
    o.font = L"Noto Sans CJK JP";
    o.size = 40;
    o.vertical = true;
    const std::wstring string = L"あ、ー";
    auto text = makeText(string, o);
    const QImage drawn = measureAndDraw(*text);
    EXPECT_NEAR(text->contentWidth, 40.0f, 1e-3);  // one column of the font size
    EXPECT_NEAR(text->contentHeight, 120.0f, 1e-3); // three advances of 1 em
    const int left = static_cast<int>(std::lround(text->leftMargin));
    const int top = static_cast<int>(std::lround(text->topMargin));
    // Each character owns a band of 40 rows below the top margin: 0 to 39, 40 to 79 and 80 to 119.
    const QRect first = inkBox(drawn, QRect(0, top, drawn.width(), 40));
    EXPECT_NEAR(first.center().x(), left + 20, 2);
    // The vertical comma sits in the upper right of its square.
    const QRect comma = inkBox(drawn, QRect(0, top + 40, drawn.width(), 40));
    // The column's centre is at left + 20 and the middle of the second band at top + 60; the comma
    // must lie right of the one and above the other.
    EXPECT_GT(comma.center().x(), left + 20);
    EXPECT_LT(comma.center().y(), top + 60);
    // The long vowel mark stands upright.
    const QRect mark = inkBox(drawn, QRect(0, top + 80, drawn.width(), 40));
    // In horizontal writing this mark is a wide dash, so being over three times as tall as wide
    // proves the vertical form.
    EXPECT_GT(mark.height(), mark.width() * 3);
}

TEST_F(TextDrawTest, VerticalColumnsRunFromRightToLeft)
{
    Options o;
    o.font = L"Noto Sans CJK JP";
    o.size = 30;
    o.vertical = true;
    o.lineSpacing = 10;
    const std::wstring string = L"あ\nい";
    auto text = makeText(string, o);
    const QImage drawn = measureAndDraw(*text);
    // Two columns of 30 and a line spacing of 10 between them.
    EXPECT_NEAR(text->contentWidth, 70.0f, 1e-3);
    const int left = static_cast<int>(std::lround(text->leftMargin));
    // The columns cover 0 to 29 and 40 to 69 from the left margin; both must hold ink.
    const QRect right = inkBox(drawn, QRect(left + 40, 0, 30, drawn.height()));
    const QRect leftColumn = inkBox(drawn, QRect(left, 0, 30, drawn.height()));
    EXPECT_FALSE(right.isNull());
    EXPECT_FALSE(leftColumn.isNull());
    // The gap covers 30 to 39. One pixel on either side is left out because of antialiasing and
    // the rounded margin.
    EXPECT_TRUE(inkBox(drawn, QRect(left + 31, 0, 8, drawn.height())).isNull()) << "the gap between columns";
}

TEST_F(TextDrawTest, SpacingAndAlignmentMoveCharactersAndLines)
{
    Options o;
    o.characterSpacing = 7;
    o.lineSpacing = 5;
    auto plain = makeText(L"AAA\nA");
    plain->layoutLines(nullptr);
    auto spaced = makeText(L"AAA\nA", o);
    spaced->layoutLines(nullptr);
    // Three characters have two gaps, 2 * 7 = 14, and two lines have one gap of 5.
    EXPECT_NEAR(spaced->contentWidth, plain->contentWidth + 14, 1e-3);
    EXPECT_NEAR(spaced->contentHeight, plain->contentHeight + 5, 1e-3);

    Options right;
    right.alignment = 1;
    const std::wstring string = L"AAA\nA";
    auto aligned = makeText(string, right);
    const QImage drawn = measureAndDraw(*aligned);
    const float lineHeight = aligned->lines[0].height;
    // The strip starts 2 pixels inside the second line and is 4 shorter than the line, so ink of
    // the first line stays out of it.
    const QRect second = inkBox(drawn, QRect(0, static_cast<int>(aligned->topMargin + lineHeight + 2), drawn.width(),
                                            static_cast<int>(lineHeight) - 4));
    // The right end of all ink belongs to the long line, which makes it the mark the short one has
    // to reach.
    EXPECT_NEAR(second.right(), inkBox(drawn).right(), 2) << "the short line ends where the long one does";
}

TEST_F(TextDrawTest, MixedSizesShareTheLargestBaseline)
{
    const std::wstring string = L"A<s*2>A";
    auto text = makeText(string);
    const QImage drawn = measureAndDraw(*text);
    // Left of this cut only the small letter has ink. The other half starts 6 pixels later, to
    // keep most of the small letter out of it.
    const int split = static_cast<int>(text->leftMargin + 20);
    const QRect small = inkBox(drawn, QRect(0, 0, split, drawn.height()));
    const QRect large = inkBox(drawn, QRect(split + 6, 0, drawn.width() - split - 6, drawn.height()));
    // Letters without descenders end on the baseline, so equal bottoms mean a common baseline
    // although the second letter is twice as large.
    EXPECT_NEAR(small.bottom(), large.bottom(), 1);
    EXPECT_NEAR(large.height(), small.height() * 2, 3);
}

struct TagCase {
    const wchar_t* text;
    float contentWidthRatio;  // to the plain "A" text, -1 to skip
    float contentHeightRatio; // likewise
    // Counted after the tags are taken out. A tag that is not recognised counts with all its
    // characters, so "<x>A" has 4.
    int characters;
};

TEST_F(TextDrawTest, TagsChangeSizeFontPositionAndFallBackAsText)
{
    auto base = makeText(L"A");
    base->layoutLines(nullptr);
    const float w = base->contentWidth;
    const float h = base->contentHeight;
    // The base size is 40: "s80", "s+40" and "s*2" all give 80 and a ratio of 2, "s-20" gives 20
    // and a ratio of 0.5, and 2000 is cut to 1000, which is 25 times the base.
    const TagCase cases[] = {
        {L"<s*2>A", 2, 2, 1},
        {L"<s80>A", 2, 2, 1},
        {L"<s+40>A", 2, 2, 1},
        {L"<s-20>A", 0.5f, -1, 1},
        {L"<s2000>A", 25, 25, 1},    // clamped to 1000
        {L"<s*2><s>A", 1, -1, 1},    // back to the constructor's size
        {L"<x>A", -1, -1, 4},        // no such tag: drawn as text
        {L"<p10>A", -1, -1, 6},      // one number: drawn as text
        {L"<#ff0000A", -1, -1, 9},   // not closed: drawn as text
        {L"<s1a>A", -1, -1, 6},
        {L"<w.>A", -1, -1, 5},       // a number that does not convert
        {L"", 0, -1, 0},
        {L"<#ff0000><s20>\n\n", 0, -1, 0},
    };
    for (const TagCase& c : cases) {
        auto text = makeText(c.text);
        text->layoutLines(nullptr);
        // Converts character by character, which is enough for the ASCII texts of this table.
        const std::string name(c.text, c.text + std::wcslen(c.text));
        EXPECT_EQ(text->characterCount, c.characters) << name;
        if (c.contentWidthRatio >= 0) {
            EXPECT_NEAR(text->contentWidth, w * c.contentWidthRatio, 0.5f) << name;
        }
        if (c.contentHeightRatio >= 0) {
            EXPECT_NEAR(text->contentHeight, h * c.contentHeightRatio, 0.5f) << name;
        }
    }
}

TEST_F(TextDrawTest, FontTagsSwitchFamiliesAndUnknownNamesFallBack)
{
    // The default font is a global setting. It is put back below, once every text has been built
    // and laid out, so that later tests do not inherit it.
    const std::wstring saved = Setting::Style::defaultFontFamily;
    Setting::Style::defaultFontFamily = L"DejaVu Sans Mono";
    auto serif = makeText(L"<@DejaVu Serif>WWWW");
    serif->layoutLines(nullptr);
    auto sans = makeText(L"WWWW");
    sans->layoutLines(nullptr);
    // An empty font tag returns to the constructor's font, so this text must measure like the one
    // without tags.
    auto back = makeText(L"<@DejaVu Serif><@>WWWW");
    back->layoutLines(nullptr);
    // An unknown family falls back to the default font, here the monospaced one. The text in
    // `mono` gives the width to expect, and the same holds for a constructor font that does not
    // exist.
    auto unknown = makeText(L"<@No Such Font>WWWW");
    unknown->layoutLines(nullptr);
    Options missing;
    missing.font = L"No Such Font Either";
    auto unknownInput = makeText(L"WWWW", missing);
    unknownInput->layoutLines(nullptr);
    auto mono = makeText(L"<@DejaVu Sans Mono>WWWW");
    mono->layoutLines(nullptr);
    Setting::Style::defaultFontFamily = saved;

    EXPECT_NE(serif->contentWidth, sans->contentWidth);
    EXPECT_FLOAT_EQ(back->contentWidth, sans->contentWidth);
    EXPECT_FLOAT_EQ(unknown->contentWidth, mono->contentWidth);
    EXPECT_FLOAT_EQ(unknownInput->contentWidth, mono->contentWidth);
}

TEST_F(TextDrawTest, StyleGroupsSetBoldAndItalicAndLaterTagsDropThem)
{
    auto plain = makeText(L"MMMM");
    plain->layoutLines(nullptr);
    // The style letters are the third group of the size tag; the first two are left empty here.
    auto bold = makeText(L"<s,,B>MMMM");
    bold->layoutLines(nullptr);
    // A later size tag without a style group ends bold. Since 40 is also the starting size, the
    // width must equal that of the plain text.
    auto dropped = makeText(L"<s,,B><s40>MMMM");
    dropped->layoutLines(nullptr);
    EXPECT_GT(bold->contentWidth, plain->contentWidth);
    EXPECT_FLOAT_EQ(dropped->contentWidth, plain->contentWidth);

    // Italic leans: its ink reaches farther right at the top than at the bottom.
    const std::wstring string = L"<s,,I>l";
    auto italic = makeText(string);
    const QImage drawn = measureAndDraw(*italic);
    const QRect box = inkBox(drawn);
    const QRect topRow = inkBox(drawn, QRect(0, box.top(), drawn.width(), 4));
    // bottom() is the last row with ink, so starting 3 rows above it takes four rows, as many as
    // at the top.
    const QRect bottomRow = inkBox(drawn, QRect(0, box.bottom() - 3, drawn.width(), 4));
    EXPECT_GT(topRow.center().x(), bottomRow.center().x() + 3);
}

TEST_F(TextDrawTest, PositionTagsMoveThePenAbsolutelyOrRelatively)
{
    auto base = makeText(L"A");
    base->layoutLines(nullptr);
    auto moved = makeText(L"<p100,50>A");
    moved->layoutLines(nullptr);
    // The content is measured from the origin and not from the first ink, so the skipped 100 and
    // 50 pixels count.
    EXPECT_NEAR(moved->contentWidth, 100 + base->contentWidth, 1e-3);
    EXPECT_NEAR(moved->contentHeight, 50 + base->contentHeight, 1e-3);
    auto relative = makeText(L"<p100,50>A<p-10,+30>A");
    relative->layoutLines(nullptr);
    // The first letter ends at 100 + w, the pen goes back 10, and the second ends at 100 + 2w -
    // 10. Downwards it is 50 + 30 = 80.
    EXPECT_NEAR(relative->contentWidth, 100 + 2 * base->contentWidth - 10, 1e-3);
    EXPECT_NEAR(relative->contentHeight, 80 + base->contentHeight, 1e-3);
}

TEST_F(TextDrawTest, HugePositionsStayWithinTheImageLimit)
{
    // This is the largest finite float. Adding it to itself gives infinity, and taking infinity
    // from infinity gives NaN, so the tags below drive the pen through the worst values.
    const std::wstring big = L"340282346638528859811704183484516925440";
    const std::wstring string = L"<p" + big + L",0>A<p+" + big + L",+" + big + L">A<p-" + big + L",-" + big + L">A";
    Options o;
    o.alignment = 0.5f;
    o.speed = 1;
    o.time = 10;
    auto text = makeText(string, o);
    text->layoutLines(nullptr);
    EXPECT_EQ(text->characterCount, 3);
    // Each side is held at the largest image side, however far apart the characters lie.
    EXPECT_EQ(text->imageWidth(), 16384);
    EXPECT_EQ(text->imageHeight(), 16384);
    // Each character in its own cell: the cells do not follow the pen.
    text->perCharacter = true;
    const int width = text->cellImageWidthPixels();
    const int height = text->cellImageHeightPixels();
    ASSERT_GT(width, 0);
    ASSERT_LT(width, 1000);
    int uploads = 0;
    text->drawToSurface({static_cast<uint32_t>(width), static_cast<uint32_t>(height), 87,
                         [&](const uint8_t*, size_t) { ++uploads; }});
    EXPECT_EQ(uploads, 1);
    ASSERT_EQ(text->cells.size(), 3u);
    for (const auto& cell : text->cells) {
        EXPECT_GE(cell.x, 0);
        EXPECT_LT(cell.x, width);
    }
    // NaN fails every comparison, so a plain clamp could let it through; it has to become 0.
    // Finite sizes are rounded up, 12.1 to 13, so that a partly covered pixel still fits.
    EXPECT_EQ(TextDraw::toPixels(NAN), 0);
    EXPECT_EQ(TextDraw::toPixels(INFINITY), 16384);
    EXPECT_EQ(TextDraw::toPixels(-INFINITY), 0);
    EXPECT_EQ(TextDraw::toPixels(1e30f), 16384);
    EXPECT_EQ(TextDraw::toPixels(-3.5f), 0);
    EXPECT_EQ(TextDraw::toPixels(12.1f), 13);
}

TEST_F(TextDrawTest, ColourTagsRecolourTextAndDecoration)
{
    Options o;
    // 0.15 * 40 = 6 pixels, wide enough to sample a pixel of pure outline.
    o.outline = 0.15f;
    o.text = {0, 0, 1, 1};
    o.decoration = {0, 1, 0, 1};
    struct Case {
        const wchar_t* text;
        QRgb fill;
        QRgb edge;
    };
    // The first group colours the text and the second its decoration. "<#>", an unknown name and
    // an empty group all return to the constructor's blue and green.
    const Case cases[] = {
        {L"<#ff0000,000000>I", qRgb(255, 0, 0), qRgb(0, 0, 0)},
        {L"<#ff0000>I", qRgb(255, 0, 0), qRgb(0, 0, 0)}, // absent second group: the constructor's... below
        {L"<#ff0000,000000><#>I", qRgb(0, 0, 255), qRgb(0, 255, 0)},
        {L"<#nosuchcolour,>I", qRgb(0, 0, 255), qRgb(0, 255, 0)},
        {L"<#named,named>I", qRgb(255, 128, 0), qRgb(255, 128, 0)},
    };
    for (const Case& c : cases) {
        const std::wstring string = c.text;
        auto text = makeText(string, o);
        // Asked about colour names. Returning false means the name is unknown, and the
        // constructor's colour is used.
        text->presetColor = [](const std::wstring& name, ColorRGBA& colour) {
            if (name != L"named")
                return false;
            colour = {1, 128 / 255.0f, 0, 1};
            return true;
        };
        const QImage drawn = measureAndDraw(*text);
        // The high threshold skips the soft border, so the box starts at a solid column of the
        // outline and its centre falls on the letter's stem.
        const QRect box = inkBox(drawn, {}, 250);
        const QPoint middle = box.center();
        QRgb edge = drawn.pixel(box.left(), middle.y());
        QRgb fill = drawn.pixel(middle);
        const std::string name(c.text, c.text + std::wcslen(c.text));
        EXPECT_EQ(qRed(fill), qRed(c.fill)) << name;
        EXPECT_EQ(qBlue(fill), qBlue(c.fill)) << name;
        // Without a second group the decoration goes back to the constructor's green, and this
        // row's edge colour in the table is not used. The texts are compared by content, since
        // comparing the pointers would compare addresses.
        if (std::wcscmp(c.text, L"<#ff0000>I") == 0)
            EXPECT_EQ(edge | 0xff000000u, qRgb(0, 255, 0)) << name; // the constructor's decoration colour
        else
            EXPECT_EQ(edge | 0xff000000u, c.edge) << name;
    }
}

TEST_F(TextDrawTest, OutlineAndShadowSurroundTheGlyph)
{
    Options outlined;
    outlined.outline = 0.2f; // 8 pixels at 40
    outlined.decoration = {1, 0, 0, 1};
    const std::wstring string = L"I";
    auto withOutline = makeText(string, outlined);
    const QImage outlineImage = measureAndDraw(*withOutline);
    // Half of the 8 pixel outline plus 1 is 5; the wide tolerance makes room for the letter's own
    // bearing.
    EXPECT_NEAR(withOutline->leftMargin, 8.0f / 2 + 1 - 0 /*no negative bearing*/ - 0, 4.0f);
    const QRect ink = inkBox(outlineImage, {}, 128);
    // Red outline left of the white stem, white in the middle.
    const QRgb middle = outlineImage.pixel(ink.center());
    EXPECT_EQ(middle, qRgb(255, 255, 255));
    // One pixel in from the left edge, to get past the antialiased column.
    EXPECT_EQ(outlineImage.pixel(ink.left() + 1, ink.center().y()), qRgb(255, 0, 0));

    Options shadowed;
    shadowed.shadow = 0.5f;
    shadowed.decoration = {0, 0, 0, 1};
    auto withShadow = makeText(string, shadowed);
    const QImage shadowImage = measureAndDraw(*withShadow);
    // The shadow lies 2 pixels (0.05 × 40) right and down, half transparent.
    const QRect white = inkBox(shadowImage, {}, 254);
    // Two pixels right of the solid stem only the shadow remains: alpha about 0.5 * 255 = 128, and
    // no red because the decoration is black.
    const QRgb shadowPixel = shadowImage.pixel(white.right() + 2, white.center().y());
    EXPECT_NEAR(qAlpha(shadowPixel), 128, 3);
    EXPECT_EQ(qRed(shadowPixel), 0);
    // The shadow needs about 2 pixels on the right and the outline about 4, so a difference near
    // -2 is expected.
    EXPECT_NEAR(withShadow->rightMargin - withOutline->rightMargin, 2.0f - 4.0f, 4.0f);
}

TEST_F(TextDrawTest, StrikeLinesRunAcrossTheCharacters)
{
    // The spaces leave a stretch without glyphs, where any ink has to come from the strike line.
    const std::wstring string = L"<s,,S>I  I";
    auto text = makeText(string);
    const QImage drawn = measureAndDraw(*text);
    auto dejavu = face(L"DejaVu Sans");
    const float scale = 40.0f / dejavu->metrics().designUnitsPerEm;
    // The font measures the strike position upwards from the baseline, while image rows grow
    // downwards, so it is subtracted. Half the thickness then leads from the line's upper edge to
    // its middle.
    const float position = text->topMargin + dejavu->metrics().ascent * scale
                           - dejavu->metrics().strikethroughPosition * scale
                           + dejavu->metrics().strikethroughThickness * scale / 2;
    const int middleX = drawn.width() / 2;
    EXPECT_GT(qAlpha(drawn.pixel(middleX, static_cast<int>(position))), 200) << "the line over the spaces";
    // Six pixels lower there is nothing, so the ink above is a thin line and not a filled area.
    EXPECT_EQ(qAlpha(drawn.pixel(middleX, static_cast<int>(position) + 6)), 0);
}

TEST_F(TextDrawTest, DisplaySpeedWaitsAndClearsRevealCharactersOverTime)
{
    struct Case {
        const wchar_t* text;
        double speed;
        double time;
        std::vector<int> drawn;      // character indexes drawn
        std::vector<float> times;    // their times
    };
    // A character is drawn once its time has come, the exact moment included: at 0.4 the fifth one
    // appears. "w1" delays C from 0.2 to 1.2; "w*0.5" waits half a second for each of the 4
    // characters before it, so E comes at 0.4 + 2 = 2.4. "r1" slows to one per second, and "r"
    // alone restores the speed. "c1" waits a second and then removes what was shown, so at 0.5 A
    // and B are still there and at 5 only C and D.
    const Case cases[] = {
        {L"ABCDEF", 10, 0.35, {0, 1, 2, 3}, {0, 0.1f, 0.2f, 0.3f}},
        {L"ABCDEF", 10, 0.4, {0, 1, 2, 3, 4}, {0, 0.1f, 0.2f, 0.3f, 0.4f}},
        {L"AB<w1>CD", 10, 5, {0, 1, 2, 3}, {0, 0.1f, 1.2f, 1.3f}},
        {L"ABCD<w*0.5>E", 10, 5, {0, 1, 2, 3, 4}, {0, 0.1f, 0.2f, 0.3f, 2.4f}},
        {L"AB<r1>CD", 10, 5, {0, 1, 2, 3}, {0, 0.1f, 0.2f, 1.2f}},
        {L"AB<r5><r>CD", 10, 5, {0, 1, 2, 3}, {0, 0.1f, 0.2f, 0.3f}},
        {L"AB<c1>CD", 10, 5, {2, 3}, {1.2f, 1.3f}},
        {L"AB<c1>CD", 10, 0.5, {0, 1}, {0, 0.1f}},
        {L"AB\nCD", 0, 0, {0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Options o;
        o.speed = c.speed;
        o.time = c.time;
        const std::wstring string = c.text;
        auto text = makeText(string, o);
        text->perCharacter = true;
        measureAndDraw(*text);
        const std::string name(c.text, c.text + std::wcslen(c.text));
        // Stops here on a different count, because the loop below indexes both lists.
        ASSERT_EQ(text->cells.size(), c.drawn.size()) << name << " at " << c.time;
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            // `cells` holds only the characters drawn, but each keeps its index in the whole text:
            // after a clear the first cell may have index 2.
            EXPECT_EQ(text->cells[i].index, c.drawn[i]) << name;
            EXPECT_NEAR(text->cells[i].time, c.times[i], 1e-5) << name;
        }
    }
}

TEST_F(TextDrawTest, ClearRestartsAtTheTopOfTheTextArea)
{
    Options o;
    o.speed = 10;
    o.time = 5;
    const std::wstring cleared = L"AB<c1>\nC";
    auto text = makeText(cleared, o);
    const QImage drawn = measureAndDraw(*text);
    const float lineHeight = text->lines[0].height;
    // Only C is left, in the first line (the line feed after the tag is skipped).
    const QRect box = inkBox(drawn);
    EXPECT_LT(box.bottom(), text->topMargin + lineHeight);
    // Room for one letter only, so C has returned to the start of the line and A and B are gone.
    EXPECT_LT(box.width(), 40);
}

TEST_F(TextDrawTest, SurrogatePairsAreOneCharacterAndControlsAreSkipped)
{
    Options o;
    o.speed = 10;
    o.time = 100;
    // Written as separate units so that the surrogate pair stays a pair even where wchar_t has 32
    // bits and could hold the character whole.
    const std::wstring string = {L'A', 0xD83D, 0xDE00, L'\r', L'\t', L'B'};
    auto text = makeText(string, o);
    text->perCharacter = true;
    measureAndDraw(*text);
    EXPECT_EQ(text->characterCount, 3);
    ASSERT_EQ(text->cells.size(), 3u);
    // B is the third character and is due at 0.2. Had the carriage return and the tab been
    // counted, it would come at 0.4.
    EXPECT_NEAR(text->cells[2].time, 0.2f, 1e-6);
}

TEST_F(TextDrawTest, EmptyTextMeasuresNothingAndDrawsNothing)
{
    // Tags and line feeds alone count as no text at all, just like the empty string.
    for (const wchar_t* string : {L"", L"<#ff0000>\n<s20>\n"}) {
        auto text = makeText(string);
        int uploads = 0;
        measureAndDraw(*text, &uploads);
        EXPECT_EQ(text->characterCount, 0);
        EXPECT_EQ(uploads, 0);
    }
}

TEST_F(TextDrawTest, PerCharacterCellsHoldEachGlyphWhole)
{
    Options o;
    // The cells have to leave room for the outline as well, not only for the glyph.
    o.outline = 0.1f;
    const std::wstring string = L"AB\nC";
    auto text = makeText(string, o);
    text->layoutLines(nullptr);
    text->perCharacter = true;
    const int width = text->cellImageWidthPixels();
    const int height = text->cellImageHeightPixels();
    ASSERT_GT(width, 0);
    // Needs no clearing, as the callback overwrites every row in full.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    text->drawToSurface({static_cast<uint32_t>(width), static_cast<uint32_t>(height), 87,
                         [&](const uint8_t* rows, size_t pitch) {
                             for (int y = 0; y < height; ++y)
                                 std::memcpy(image.scanLine(y), rows + pitch * y, width * 4u);
                         }});
    ASSERT_EQ(text->cells.size(), 3u);
    // Cells of one line stand side by side without a gap; the next line starts again at x = 0,
    // below them.
    EXPECT_EQ(text->cells[1].x, text->cells[0].x + text->cells[0].width);
    EXPECT_EQ(text->cells[2].x, 0);
    EXPECT_GE(text->cells[2].y, text->cells[0].height);
    for (const auto& cell : text->cells) {
        const QRect area(cell.x, cell.y, cell.width, cell.height);
        const QRect ink = inkBox(image, area);
        ASSERT_FALSE(ink.isNull()) << cell.index;
        // Ink stays off the cell's border: nothing of the glyph is cut.
        EXPECT_GT(ink.left(), area.left()) << cell.index;
        EXPECT_LT(ink.right(), area.right()) << cell.index;
        EXPECT_GT(ink.top(), area.top()) << cell.index;
        EXPECT_LT(ink.bottom(), area.bottom()) << cell.index;
    }
    // The centres describe places in the laid-out text and not in the cell image: A is left of B,
    // and C is lower than A.
    EXPECT_LT(text->cells[0].centerX, text->cells[1].centerX);
    EXPECT_GT(text->cells[2].centerY, text->cells[0].centerY);
}

TEST_F(TextDrawTest, ColourEmojiAreDrawnInColour)
{
    if (!face(L"Noto Color Emoji"))
        GTEST_SKIP() << "no colour emoji font installed";
    Options o;
    o.font = L"Noto Color Emoji";
    o.size = 48;
    o.outline = 0.1f; // outlines do not apply to colour glyphs
    // A single element holding the whole code point, which needs a 32-bit wchar_t.
    const std::wstring string = {static_cast<wchar_t>(0x1F600)};
    auto text = makeText(string, o);
    const QImage drawn = measureAndDraw(*text);
    int coloured = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb p = drawn.pixel(x, y);
            // Counts solid yellow pixels. The text colour is white, so a glyph drawn in it has
            // full blue and would not be counted.
            coloured += qAlpha(p) == 255 && qRed(p) > 200 && qBlue(p) < 100;
        }
    }
    EXPECT_GT(coloured, 200) << "the yellow face";
}

TEST_F(TextDrawTest, DrawingIntoThePipelineFormatGivesPremultipliedHalfFloats)
{
    Options o;
    o.text = {1, 0, 0, 0.5f};
    const std::wstring string = L"I";
    auto text = makeText(string, o);
    text->layoutLines(nullptr);
    std::vector<uint16_t> halves;
    size_t rowPitch = 0;
    text->drawToSurface({static_cast<uint32_t>(text->imageWidth()), static_cast<uint32_t>(text->imageHeight()), 10,
                         [&](const uint8_t* rows, size_t pitch) {
                             rowPitch = pitch;
                             const auto* p = reinterpret_cast<const uint16_t*>(rows);
                             // The pitch is in bytes and a half float takes two, so pitch / 2
                             // values make a row.
                             halves.assign(p, p + pitch / 2 * text->imageHeight());
                         }});
    ASSERT_FALSE(halves.empty());
    float maxAlpha = 0, redAtMax = 0;
    for (size_t i = 0; i + 3 < halves.size(); i += 4) {
        const float alpha = Platform::Draw2D::halfToFloat(halves[i + 3]);
        if (alpha > maxAlpha) {
            maxAlpha = alpha;
            redAtMax = Platform::Draw2D::halfToFloat(halves[i]);
        }
    }
    // Full red at alpha 0.5 must be stored as 0.5. A red of 1 here would mean that the colour had
    // not been premultiplied.
    EXPECT_NEAR(maxAlpha, 0.5f, 0.01f);
    EXPECT_NEAR(redAtMax, 0.5f, 0.01f);
}

} // namespace

namespace {

// Drawing into real GPU images on the software device.
class TextDrawGpuTest : public ::testing::Test {
protected:
    ::Test::DrawingServices services;
};

std::vector<float> readBack(Media::ResourceBuffer& image)
{
    return GpuTest::pixels(image);
}

TEST_F(TextDrawGpuTest, TextDrawnIntoAGpuImageMatchesThePaintedPicture)
{
    Options o;
    o.text = {1, 0.5f, 0, 1};
    o.outline = 0.1f;
    const std::wstring string = L"Ag漢";
    auto text = makeText(string, o);
    text->layoutLines(nullptr);
    const uint32_t width = static_cast<uint32_t>(text->imageWidth());
    const uint32_t height = static_cast<uint32_t>(text->imageHeight());
    Media::ResourceBuffer image(width, height);
    const float transparent[4] = {0, 0, 0, 0};
    image.clear(transparent);
    text->drawToResourceBuffer(image);
    const std::vector<float> gpu = readBack(image);

    // The CPU reference: the same pass handed to memory in the same format.
    std::vector<uint16_t> halves;
    size_t pitch = 0;
    text->drawToSurface({width, height, 10, [&](const uint8_t* rows, size_t rowPitch) {
                             pitch = rowPitch;
                             const auto* p = reinterpret_cast<const uint16_t*>(rows);
                             halves.assign(p, p + rowPitch / 2 * height);
                         }});
    // Read-back pixels are packed without padding, unlike the painted rows, whose pitch is taken
    // into account below.
    ASSERT_EQ(gpu.size(), static_cast<size_t>(width) * height * 4);
    float worst = 0;
    double ink = 0;
    for (uint32_t y = 0; y < height; ++y) {
        // x counts channels and not pixels, so every fourth value is an alpha.
        for (uint32_t x = 0; x < width * 4; ++x) {
            const float expected = Platform::Draw2D::halfToFloat(halves[y * pitch / 2 + x]);
            worst = std::max(worst, std::fabs(gpu[y * width * 4 + x] - expected));
            if (x % 4 == 3)
                ink += expected;
        }
    }
    EXPECT_LE(worst, 1e-3f) << "tolerance: half-float rounding";
    // Two empty images would match perfectly, so the summed alpha shows that something was
    // painted.
    EXPECT_GT(ink, 100.0);
}

TEST_F(TextDrawGpuTest, CharacterImagesAreCutFromTheCellImage)
{
    Options o;
    o.speed = 10;
    o.time = 10;
    const std::wstring string = L"AB\nC";
    auto text = makeText(string, o);
    text->layoutLines(nullptr);
    // Drawing fills `cells`, so the cell image has to be drawn before it can be cut into
    // characters.
    text->perCharacter = true;
    Media::ResourceBuffer cellImage(static_cast<uint32_t>(text->cellImageWidthPixels()),
                                    static_cast<uint32_t>(text->cellImageHeightPixels()));
    const float transparent[4] = {0, 0, 0, 0};
    cellImage.clear(transparent);
    text->drawToResourceBuffer(cellImage);
    ASSERT_EQ(text->cells.size(), 3u);
    const std::vector<float> whole = readBack(cellImage);

    std::vector<std::unique_ptr<Media::ResourceBuffer>> kept;
    std::vector<int32_t> indexes;
    // The image comes as a reference to its owning pointer, which lets the callback move it out
    // and keep it.
    text->forEachCharacterImage(cellImage, [&](std::unique_ptr<Media::ResourceBuffer>& image, int32_t index,
                                               float time, float x, float y, float z) {
        // Looking up by index works because all three characters are drawn; after a clear, index
        // and position would differ.
        const auto& cell = text->cells[static_cast<size_t>(index)];
        EXPECT_EQ(image->width, static_cast<uint32_t>(cell.width));
        EXPECT_EQ(image->height, static_cast<uint32_t>(cell.height));
        EXPECT_FLOAT_EQ(time, 0.1f * index);
        // The cell's centre does not include the margin, so it is added to get the place within
        // the whole image.
        EXPECT_FLOAT_EQ(x, cell.centerX + text->leftMargin);
        EXPECT_FLOAT_EQ(y, cell.centerY + text->topMargin);
        EXPECT_EQ(z, 0.0f);
        const std::vector<float> part = readBack(*image);
        float worst = 0;
        for (int32_t row = 0; row < cell.height; ++row)
            for (int32_t column = 0; column < cell.width * 4; ++column)
                worst = std::max(worst, std::fabs(part[static_cast<size_t>(row * cell.width * 4 + column)]
                                                  - whole[static_cast<size_t>((cell.y + row) * cellImage.width * 4
                                                                              + cell.x * 4 + column)]));
        // Cutting copies pixels without resampling, so not even a rounding difference is allowed.
        EXPECT_EQ(worst, 0.0f) << index;
        indexes.push_back(index);
        if (index == 1)
            kept.push_back(std::move(image)); // the callback may keep an image
    });
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0]->texture);
}

TEST_F(TextDrawGpuTest, TextWithoutCharactersLeavesTheImageAlone)
{
    auto text = makeText(L"<#ff0000>\n");
    text->layoutLines(nullptr);
    Media::ResourceBuffer image(4, 4);
    const float blue[4] = {0, 0, 1, 1};
    image.clear(blue);
    text->drawToResourceBuffer(image);
    // Index 2 is the blue of the first pixel, still 1 because the image was neither painted nor
    // cleared.
    EXPECT_EQ(readBack(image)[2], 1.0f);
}

} // namespace

namespace {

class TextDrawSoupTest : public ::testing::Test {
protected:
    ::Test::DrawingServices services;
};

// Deterministic tag soup: every text measures and draws without failing, and
// every size handed to an image stays within the limit.
TEST_F(TextDrawSoupTest, RandomTagSoupNeverFails)
{
    // Brackets appear three times each and commas and dots twice, which raises the chance that
    // random picks form tags.
    const std::wstring alphabet = L"<<<>>>#@sprwc,,..*+-0123456789ABISaあ\n\r\t ";
    // A fixed seed gives the same texts on each run, so the round number in a failure message
    // identifies the text. The value must not be 0, because shifts and exclusive ors would then
    // yield 0 forever.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 300; ++round) {
        std::wstring text;
        // 0 to 47 characters, so empty texts occur as well.
        const size_t length = next() % 48;
        for (size_t i = 0; i < length; ++i)
            text.push_back(alphabet[next() % alphabet.size()]);
        Options o;
        o.size = 12;
        // The options are drawn from the same sequence as the text, so one more or one fewer call
        // changes all later rounds.
        o.outline = (next() % 3) * 0.1f;
        o.shadow = (next() % 2) * 0.5f;
        o.vertical = next() % 2 == 0;
        o.speed = static_cast<double>(next() % 20);
        o.time = static_cast<double>(next() % 5);
        auto draw = makeText(text, o);
        ASSERT_NO_THROW(draw->layoutLines(nullptr)) << round;
        EXPECT_GE(draw->imageWidth(), 0);
        EXPECT_LE(draw->imageWidth(), 16384);
        EXPECT_LE(draw->imageHeight(), 16384);
        draw->perCharacter = true;
        const int width = draw->cellImageWidthPixels();
        const int height = draw->cellImageHeightPixels();
        // Nothing to draw, as with an empty text, so no surface of zero size is handed over.
        if (width == 0 || height == 0)
            continue;
        ASSERT_NO_THROW(draw->drawToSurface({static_cast<uint32_t>(width), static_cast<uint32_t>(height), 87,
                                             [](const uint8_t*, size_t) {}}))
            << round;
    }
}

} // namespace
