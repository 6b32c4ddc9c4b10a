/*
 * Checks how SVG files are judged, recoloured and rendered into GPU images, and how paint values
 * are parsed and written. The document tests write a small drawing to a temporary folder, load it
 * to read `monochrome` and `hasSize`, then render it and compare single pixels, indexed as width *
 * row + column. Expected colours are premultiplied. The tests of file names and of paint parsing
 * need neither device nor files and use no fixture.
 */
#include "media/SvgDocument.h"

#include "media/GpuServices.h"
#include "media/ResourceBuffer.h"
#include "platform/svg/Document.h"
#include "resource/DrawingTestServices.h"
#include "resource/ImageRead.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using Media::SvgDocument;
using Color = std::array<float, 4>;

class SvgDocumentTest : public ::testing::Test {
protected:
    // The suite's set-up runs once, before the first fixture is constructed, so the application
    // object exists by the time DrawingServices is built.
    static void SetUpTestSuite() { ::Test::ensureGuiApplication(); }

    // Gives back the wide path that SvgDocument takes. A loop may reuse one name and then relies
    // on each write replacing the file.
    std::wstring write(const std::string& name, const std::string& text)
    {
        ::Test::writeFile(dir / name, text);
        return (dir / name).wstring();
    }

    static void expectColor(const Color& actual, const Color& expected, const std::string& what)
    {
        // A tolerance of one and a half 8-bit steps accepts either rounding of a half: 127/255 and
        // 128/255 both pass for 0.5.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[size_t(c)], expected[size_t(c)], 1.5f / 255) << what << " channel " << c;
    }

    ::Test::DrawingServices services;
    ::Test::TempDir dir{"plomer2-svg"};
};

// 8 × 8: the left half one shape, the right half another.
std::string halves(const std::string& left, const std::string& right)
{
    // The shapes meet at x = 4, which is a pixel border at 8 × 8, so columns 0 to 3 and 4 to 7
    // hold unmixed colours. Each argument is a string of attributes pasted into its rectangle.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\">"
           "<rect x=\"0\" y=\"0\" width=\"4\" height=\"8\" " + left + "/>"
           "<rect x=\"4\" y=\"0\" width=\"4\" height=\"8\" " + right + "/></svg>";
}

TEST_F(SvgDocumentTest, OneFillColourIsRepaintedKeepingEachShapesOpacity)
{
    // The same red is spelt as a hex attribute and as a named colour in a style; both must count
    // as one colour.
    const auto path = write("mono.svg", halves("fill=\"#ff0000\" fill-opacity=\"0.5\"", "style=\"fill: red\""));
    SvgDocument document(path);
    EXPECT_TRUE(document.monochrome);
    EXPECT_FALSE(document.hasSize);

    // The last argument is the texture format, where 0 selects the service's pixel format. The
    // colour replaces the drawing's own fill.
    auto image = SvgDocument::render(path, 8, 8, {0, 0, 1, 1}, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, Media::Direct3DService::Get()->pixelFormat);
    const auto pixels = ::Test::readColors(*image);
    // Blue at opacity 0.5 is stored premultiplied, hence 0.5 in both blue and alpha.
    expectColor(pixels[8 * 3 + 1], {0, 0, 0.5f, 0.5f}, "half-opaque shape");
    expectColor(pixels[8 * 3 + 6], {0, 0, 1, 1}, "opaque shape");
}

TEST_F(SvgDocumentTest, MonochromeDependsOnTheOrderOfBlackAndOtherColours)
{
    struct Case {
        const char* name;
        std::string text;
        bool monochrome;
        Color left, right; // at the chosen colour green
    };
    // Document order decides: black followed by blue is monochrome and both halves turn green,
    // whereas blue followed by black keeps both colours. A gradient fill has no say in it, so in
    // the last case the left half stays red although the document is monochrome and its white half
    // is recoloured.
    const Case cases[] = {
        {"two colours keep their own", halves("fill=\"#ff0000\"", "fill=\"#0000ff\""), false, {1, 0, 0, 1},
         {0, 0, 1, 1}},
        {"black before a colour is recoloured", halves("fill=\"black\"", "fill=\"#0000ff\""), true, {0, 1, 0, 1},
         {0, 1, 0, 1}},
        {"black after a colour is not", halves("fill=\"#0000ff\"", "fill=\"#000\""), false, {0, 0, 1, 1},
         {0, 0, 0, 1}},
        {"no fill at all takes the colour", halves("", ""), true, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {"gradients and strokes are left alone",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"><defs><linearGradient id=\"g\">"
         "<stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"1\" stop-color=\"#ff0000\"/></linearGradient>"
         "</defs><rect width=\"4\" height=\"8\" fill=\"url(#g)\"/><rect x=\"4\" width=\"4\" height=\"8\" "
         "fill=\"#ffffff\"/></svg>",
         true, {1, 0, 0, 1}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto path = write("case.svg", c.text);
        SvgDocument document(path);
        EXPECT_EQ(document.monochrome, c.monochrome) << c.name;
        auto image = SvgDocument::render(path, 8, 8, {0, 1, 0, 1}, 0);
        ASSERT_TRUE(image) << c.name;
        const auto pixels = ::Test::readColors(*image);
        // Row 4, columns 1 and 6: one sample well inside each half.
        expectColor(pixels[8 * 4 + 1], c.left, std::string(c.name) + ", left");
        expectColor(pixels[8 * 4 + 6], c.right, std::string(c.name) + ", right");
    }
}

TEST_F(SvgDocumentTest, AGivenSizeIsReplacedByTheTargetSizeAndAViewBoxScales)
{
    // Width and height without a view box: replaced by 8 × 8, drawn unscaled,
    // so the 4 × 4 square fills a quarter.
    const auto sized = write("sized.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                          "<rect width=\"4\" height=\"4\" fill=\"#ffffff\"/></svg>");
    SvgDocument document(sized);
    EXPECT_TRUE(document.hasSize);
    auto image = SvgDocument::render(sized, 8, 8, {1, 1, 1, 1}, 0);
    ASSERT_TRUE(image);
    auto pixels = ::Test::readColors(*image);
    expectColor(pixels[8 * 1 + 1], {1, 1, 1, 1}, "inside the square");
    expectColor(pixels[8 * 6 + 6], {0, 0, 0, 0}, "outside the square");

    // Only a view box: the drawing is fitted to the viewport.
    const auto boxed = write("boxed.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\">"
                                          "<rect width=\"4\" height=\"4\" fill=\"#ffffff\"/></svg>");
    EXPECT_FALSE(SvgDocument(boxed).hasSize);
    // The view box of 4 is scaled by 2 to fill 8 pixels, so the same pixel (6, 6) that was empty
    // above is now covered.
    image = SvgDocument::render(boxed, 8, 8, {1, 1, 1, 1}, 0);
    ASSERT_TRUE(image);
    pixels = ::Test::readColors(*image);
    expectColor(pixels[8 * 6 + 6], {1, 1, 1, 1}, "the view box fills the image");

    // Both given with a view box: the replacement keeps the fit.
    const auto both = write("both.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" "
                                        "viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" fill=\"#fff\"/></svg>");
    image = SvgDocument::render(both, 6, 6, {1, 1, 1, 1}, 0);
    ASSERT_TRUE(image);
    pixels = ::Test::readColors(*image);
    // The 4 unit box is scaled by 1.5 to 6 pixels. The last pixel is covered only if the file's
    // 100 × 50 no longer takes part in the fit.
    expectColor(pixels[6 * 5 + 5], {1, 1, 1, 1}, "corner of a fitted square");
}

TEST_F(SvgDocumentTest, BadFilesGiveNoImageAndNoThrow)
{
    // Well-formed XML whose only trouble is 5000 levels of nesting, which could exhaust the stack
    // of code that recurses once per level. It has to be refused by depth.
    const std::string nested = [] {
        std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
        for (int i = 0; i < 5000; ++i)
            text += "<g>";
        for (int i = 0; i < 5000; ++i)
            text += "</g>";
        return text + "</svg>";
    }();
    const std::pair<const char*, std::string> bad[] = {
        {"text.svg", "plain text"},
        {"open.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect>"},
        {"html.svg", "<html><body/></html>"},
        {"nested.svg", nested},
        {"empty.svg", ""},
    };
    for (const auto& [name, text] : bad) {
        const auto path = write(name, text);
        // Both entry points must agree: the check says no, and rendering returns null where an
        // exception would end the test.
        EXPECT_FALSE(SvgDocument::canLoadFile(path)) << name;
        EXPECT_FALSE(SvgDocument::render(path, 8, 8, {1, 1, 1, 1}, 0)) << name;
    }
    EXPECT_FALSE(SvgDocument::canLoadFile((dir / "missing.svg").wstring()));

    // A file known to load, so the two failures below come from the size alone: a zero side, and
    // 16385, one more than the largest side.
    const auto good = write("good.svg", halves("", ""));
    EXPECT_TRUE(SvgDocument::canLoadFile(good));
    EXPECT_FALSE(SvgDocument::render(good, 0, 8, {1, 1, 1, 1}, 0));
    EXPECT_FALSE(SvgDocument::render(good, 8, 16385, {1, 1, 1, 1}, 0));

    // Other files are not reached: an image that names a file draws nothing.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The picture really exists beside the SVG file, so a renderer that followed the relative link
    // would find it and paint red.
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "red.png").string())));
    const auto linking = write("link.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 4 4\">"
                                           "<image width=\"4\" height=\"4\" xlink:href=\"red.png\"/></svg>");
    auto image = SvgDocument::render(linking, 4, 4, {1, 1, 1, 1}, 0);
    // Refusing the document altogether is accepted too. If an image is made, pixel (1, 1) must be
    // transparent.
    if (image)
        expectColor(::Test::readColors(*image)[5], {0, 0, 0, 0}, "linked file");
}

TEST_F(SvgDocumentTest, RendersIntoTheMaskFormat)
{
    const auto path = write("mask.svg", halves("fill=\"#ff0000\" fill-opacity=\"0.5\"", "fill=\"red\""));
    // A format other than 0 is taken as given and does not fall back to the pixel format.
    auto mask = SvgDocument::render(path, 8, 8, {0, 0, 0, 1}, Media::Direct3DService::Get()->maskFormat);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->format, Media::Direct3DService::Get()->maskFormat);
}

TEST(SvgDocumentName, TheExtensionDecides)
{
    // Case is ignored, but the extension must match in full, and a file called just "svg" has
    // none.
    EXPECT_TRUE(SvgDocument::isSvgFile(L"/a/figure.svg"));
    EXPECT_TRUE(SvgDocument::isSvgFile(L"/a/FIGURE.SVG"));
    EXPECT_FALSE(SvgDocument::isSvgFile(L"/a/figure.svgz"));
    EXPECT_FALSE(SvgDocument::isSvgFile(L"/a/svg"));
}

TEST(SvgPaint, ColourForms)
{
    using Platform::Svg::Paint;
    struct Case {
        const char* text;
        Paint::Type type;
        std::array<float, 4> color;
    };
    // Short hex digits are doubled, so 8 becomes 0x88 = 136, and a fourth hex pair is alpha.
    // Numbers run to 255 (51 gives 0.2) or are percentages, blanks around the value are dropped,
    // and malformed text becomes Other instead of raising an error.
    const Case cases[] = {
        {"#f80", Paint::Type::Color, {1, 136 / 255.f, 0, 1}},
        {" #FF8000 ", Paint::Type::Color, {1, 128 / 255.f, 0, 1}},
        {"#ff800080", Paint::Type::Color, {1, 128 / 255.f, 0, 128 / 255.f}},
        {"rgb(255, 0, 51)", Paint::Type::Color, {1, 0, 0.2f, 1}},
        {"rgba(0%,100%,0%,0.25)", Paint::Type::Color, {0, 1, 0, 0.25f}},
        {"rgb(0 128 255 / 50%)", Paint::Type::Color, {0, 128 / 255.f, 1, 0.5f}},
        {"navy", Paint::Type::Color, {0, 0, 128 / 255.f, 1}},
        {"transparent", Paint::Type::Color, {0, 0, 0, 0}},
        {"none", Paint::Type::None, {}},
        {"url(#a)", Paint::Type::Other, {}},
        {"currentColor", Paint::Type::Other, {}},
        {"#12", Paint::Type::Other, {}},
        {"rgb(1,2)", Paint::Type::Other, {}},
        {"notacolour", Paint::Type::Other, {}},
    };
    for (const Case& c : cases) {
        const Paint paint = Paint::parse(c.text);
        EXPECT_EQ(paint.type, c.type) << c.text;
        // The remaining types carry no colour to compare; their table entries are only fillers.
        if (c.type == Paint::Type::Color) {
            EXPECT_NEAR(paint.color.r, c.color[0], 1e-3) << c.text;
            EXPECT_NEAR(paint.color.g, c.color[1], 1e-3) << c.text;
            EXPECT_NEAR(paint.color.b, c.color[2], 1e-3) << c.text;
            EXPECT_NEAR(paint.color.a, c.color[3], 1e-3) << c.text;
        }
    }
    // 0.5 * 255 = 127.5 rounds up to 0x80. An opaque colour is written as hex, and one with alpha
    // below 1 as rgba() with four decimals.
    EXPECT_EQ(Paint::formatColor({1, 0.5f, 0, 1}), "#ff8000");
    EXPECT_EQ(Paint::formatColor({0, 0, 1, 0.5f}), "rgba(0,0,255,0.5000)");
}

} // namespace
