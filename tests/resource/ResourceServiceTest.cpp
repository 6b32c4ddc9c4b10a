/*
 * Checks the drawing resources that the resource service holds or that are built from the style
 * settings: stroke styles, text formats, brushes, fonts, noise images and shader lists. Most tests
 * build a local DrawingServices, some with settings text in ini form, then read the lists through
 * resources() or through mixin objects that find the lists themselves. Stroke styles, text formats
 * and noise images are made on request, so a check of the empty state has to come before the first
 * request. The services end with the test's scope, and the registry cannot be reached without
 * them.
 */
#include "resource/DrawingTestServices.h"

#include "media/GpuServices.h"
#include "resource/NoiseImage.h"
#include "shader/ShaderResource.h"

#include "media/RenderTarget.h"
#include "platform/draw2d/PixelProbe.h"
#include "resource/ColorBrush.h"
#include "resource/GdiFontList.h"
#include "resource/TextLayout.h"
#include "setting/StyleValue.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Resource;

namespace {

using ::Test::errorText;

class ResourceServiceTest : public ::testing::Test {
protected:
    // Qt needs a GUI application object before fonts can be used, so it is ensured once, ahead of
    // the suite's first test.
    static void SetUpTestSuite() { ::Test::ensureGuiApplication(); }
};

TEST_F(ResourceServiceTest, StrokeStylesAreMadeOnFirstUseWithTheirShapes)
{
    ::Test::DrawingServices services;
    StrokeStyleList& styles = services.resources().strokeStyles;
    // This has to run before any get(), since get() fills the entry it is asked for.
    for (auto& style : styles.styles)
        EXPECT_FALSE(style.resource);

    using namespace Platform::Draw2D;
    const auto& dot = styles.get(StrokeStyleList::Dot);
    EXPECT_EQ(dot->properties().dashStyle, DashStyle::Custom);
    EXPECT_EQ(dot->dashes(), (std::vector<float>{3, 3}));
    EXPECT_EQ(styles.get(StrokeStyleList::Dash)->properties().dashStyle, DashStyle::Dash);
    const auto& round = styles.get(StrokeStyleList::Round)->properties();
    EXPECT_EQ(round.startCap, CapStyle::Round);
    EXPECT_EQ(round.lineJoin, LineJoin::Round);
    EXPECT_EQ(round.miterLimit, 1.0f);
    const auto& bevel = styles.get(StrokeStyleList::Bevel)->properties();
    EXPECT_EQ(bevel.startCap, CapStyle::Flat);
    EXPECT_EQ(bevel.lineJoin, LineJoin::Bevel);
    // A repeated get() must return the same object, not merely an equal one.
    EXPECT_EQ(styles.get(StrokeStyleList::Round).get(), styles.get(StrokeStyleList::Round).get());

    // The rounded style reaches half the width past both ends.
    QImage image = ::Test::blankImage(30, 9);
    RenderTarget target(&image);
    target.beginDraw();
    // Without antialiasing a pixel is either full or empty, which allows the exact comparisons
    // with 255 and 0 below.
    target.setAntialiasMode(AntialiasMode::Aliased);
    // Half of the width 4 is 2, so the round caps stretch the line from 10–20 to 8–22: pixels 8
    // and 21 are the outermost covered ones and 7 stays empty. The 4.5 puts the axis through the
    // centres of row 4.
    target.drawLine({10, 4.5f}, {20, 4.5f}, SolidColorBrush({1, 1, 1, 1}), 4, styles.get(StrokeStyleList::Round).get());
    // At width 1 the dashes 3, 3 give three pixels on and three off. The line at 0.5 covers row 0
    // alone and stays clear of the thick line, which spans 2.5 to 6.5.
    target.drawLine({0, 0.5f}, {30, 0.5f}, SolidColorBrush({1, 1, 1, 1}), 1, styles.get(StrokeStyleList::Dot).get());
    ASSERT_EQ(target.endDraw(), Ok);
    EXPECT_EQ(::Test::alphaAt(image, 8, 4), 255);
    EXPECT_EQ(::Test::alphaAt(image, 21, 4), 255);
    EXPECT_EQ(::Test::alphaAt(image, 7, 4), 0);
    std::string row;
    for (int x = 0; x < 12; ++x)
        row.push_back(::Test::alphaAt(image, x, 0) > 127 ? '#' : '.');
    EXPECT_EQ(row, "###...###...");
}

TEST_F(ResourceServiceTest, TextFormatsComeFromTheFontSettings)
{
    ::Test::DrawingServices services("[Font]\nDefaultFamily=DejaVu Serif\nControl=12\nLog=10,DejaVu Sans Mono\n");
    EXPECT_EQ(Setting::Style::defaultFontFamily, L"DejaVu Serif");
    TextFormatList& formats = services.resources().textFormats;
    EXPECT_FALSE(formats[TextFormatList::Control].format.resource);

    // Control gives a size but no family, so the family falls back to DefaultFamily.
    auto control = formats[TextFormatList::Control].format.createResource();
    EXPECT_EQ(control->familyName(), L"DejaVu Serif");
    EXPECT_FLOAT_EQ(control->fontSize(), 12.0f);
    // The settings text has no entry for the small format; its expected 9.6 is 0.8 of Control's
    // 12.
    auto small = formats[TextFormatList::ControlSmall].format.createResource();
    EXPECT_EQ(small->familyName(), L"DejaVu Serif");
    EXPECT_FLOAT_EQ(small->fontSize(), 9.6f);
    auto log = formats[TextFormatList::Log].format.createResource();
    EXPECT_EQ(log->familyName(), L"DejaVu Sans Mono");
    EXPECT_FLOAT_EQ(log->fontSize(), 10.0f);
    EXPECT_EQ(formats[TextFormatList::Log].getName(), L"DejaVu Sans Mono");

    // The height depends on the metrics of the font in use, so only a range is checked. After the
    // call the lineHeight field must hold the same value.
    const float lineHeight = formats[TextFormatList::Control].getLineHeight();
    EXPECT_GT(lineHeight, 12.0f);
    EXPECT_LT(lineHeight, 20.0f);
    EXPECT_EQ(formats[TextFormatList::Control].lineHeight, lineHeight);
    EXPECT_EQ(formats[TextFormatList::Control].getTrimmingSign().get(),
              formats[TextFormatList::Control].getTrimmingSign().get());
}

TEST_F(ResourceServiceTest, MalformedFontSizeFailsWhenTheFormatIsFirstMade)
{
    ::Test::DrawingServices services("[Font]\nFooter=big,DejaVu Sans\n");
    TextFormatList& formats = services.resources().textFormats;
    // The size "big" does not stop the services from being built. The error comes only with
    // createResource(), and its text must name the entry at fault.
    const std::string error = errorText([&] { formats[TextFormatList::Footer].format.createResource(); });
    // errorText reports "(no exception)" when the call did not throw, so this fails if the bad
    // size is silently accepted.
    EXPECT_NE(error, "(no exception)");
    EXPECT_NE(error.find("Footer"), std::string::npos) << error;
    // The other formats still work.
    EXPECT_NO_THROW(formats[TextFormatList::Control].format.createResource());
}

TEST_F(ResourceServiceTest, TextLayoutsMeasureAndTrim)
{
    ::Test::DrawingServices services("[Font]\nControl=14,DejaVu Sans\n");
    TextFormat& control = services.resources().textFormats[TextFormatList::Control];
    const auto& format = control.format.createResource();
    const int32_t width = TextLayout::getSize(format, L"Hello world");
    EXPECT_GT(width, 60);
    EXPECT_LT(width, 110);
    // Trailing spaces add nothing to the measured width.
    EXPECT_EQ(TextLayout::getSize(format, L"Hello world   "), width);

    TextLayout layout;
    layout.layout.set(TextLayout::create(format, L"Hello world, and some more text"));
    const float full = layout.getMetrics().width;
    layout.setTrimming(60, control.getTrimmingSign());
    EXPECT_LE(layout.getMetrics().width, 60.0f);
    EXPECT_LT(layout.getMetrics().width, full);
    // A negative width is held at 0 instead of reaching the layout as -5.
    layout.setTrimming(-5, control.getTrimmingSign());
    EXPECT_EQ(layout.layout.resource->maxWidth(), 0.0f);

    TextLayout prefix;
    // The third argument limits the layout to the first 5 characters. That is 5 of 11, a little
    // under half, and the factor 0.6 leaves room for uneven letter widths.
    prefix.layout.set(TextLayout::create(format, L"Hello world", 5));
    EXPECT_LT(prefix.getMetrics().width, TextLayout::getSize(format, L"Hello world") * 0.6f);
}

TEST_F(ResourceServiceTest, BrushesComeFromTheColourSettings)
{
    ::Test::DrawingServices services("[Color]\nText=ff8000\nLevelMeterGreen=ff0000,00ff00,0000ff\n"
                                   "ObjectAudio=10203040,a0b0c0\n");
    std::shared_ptr<Platform::Draw2D::SolidColorBrush> solid;
    // Six hex digits are red, green and blue with full alpha: ff8000 gives green 0x80, which is
    // 128 / 255.
    ColorBrush::createFromStyle(nullptr, "Text", &solid);
    EXPECT_FLOAT_EQ(solid->color().r, 1.0f);
    EXPECT_NEAR(solid->color().g, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(solid->color().a, 1.0f);

    ColorBrush::createFromStyleList(nullptr, "LevelMeterGreen", 1, &solid);
    EXPECT_FLOAT_EQ(solid->color().g, 1.0f);
    // Index 5 is past the end of the three colours, so the last one, 0000ff, is taken.
    ColorBrush::createFromStyleList(nullptr, "LevelMeterGreen", 5, &solid);
    EXPECT_FLOAT_EQ(solid->color().b, 1.0f);

    std::shared_ptr<Platform::Draw2D::LinearGradientBrush> gradient;
    // Eight digits put alpha last, so 10203040 has alpha 0x40. The two listed colours become the
    // two stops, in order.
    GradientBrush::createFromStyle(nullptr, "ObjectAudio", &gradient);
    ASSERT_EQ(gradient->stops().size(), 2u);
    EXPECT_NEAR(gradient->stops()[0].color.a, 0x40 / 255.0f, 1e-6);
    EXPECT_NEAR(gradient->stops()[1].color.r, 0xa0 / 255.0f, 1e-6);
    // The fade starts from the second colour made transparent: its first stop has red 0xa0 rather
    // than 0x10, with alpha 0.
    GradientBrush::createFadeFromStyle(nullptr, "ObjectAudio", 0.0f, &gradient);
    EXPECT_EQ(gradient->stops()[0].color.a, 0.0f);
    EXPECT_NEAR(gradient->stops()[0].color.r, 0xa0 / 255.0f, 1e-6);
    EXPECT_EQ(gradient->stops()[1].color.a, 1.0f);

    // A colour name the style does not know must throw, not yield a default brush.
    EXPECT_NE(errorText([&] { ColorBrush::createFromStyle(nullptr, "NoSuchColour", &solid); }), "(no exception)");
}

TEST_F(ResourceServiceTest, InterfaceFontsTakeTheControlSettingInWholePixels)
{
    ::Test::DrawingServices services("[Font]\nControl=12.7,DejaVu Sans\n");
    const GdiFontList& fonts = services.resources().gdiFonts;
    // 12.7 is cut down to 12; rounding would give 13.
    EXPECT_EQ(fonts.normal.pixelSize(), 12);
    EXPECT_EQ(fonts.normal.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fonts.normal.weight(), QFont::Normal);
    EXPECT_EQ(fonts.bold.weight(), QFont::Bold);
}

TEST_F(ResourceServiceTest, MixinsReachTheRegistryLists)
{
    ::Test::DrawingServices services;
    // The mixins take no arguments and find the lists through the live registry, so they must be
    // constructed after the services.
    FontResource fonts;
    StrokeStyleResource strokes;
    EXPECT_EQ(fonts.textFormats, &services.resources().textFormats);
    EXPECT_EQ(strokes.strokeStyles, &services.resources().strokeStyles);
}

TEST(ResourceServiceScope, RegistryIsUnreachableOutsideItsScope)
{
    // No DrawingServices is alive here, so Get() has to throw with this message.
    EXPECT_NE(errorText([] { ResourceService::Get(); }).find("resource service not created."), std::string::npos);
}

} // namespace

namespace {

TEST(ResourceServiceGpu, NoiseImagesAreMadeOnFirstUseAsFloatImages)
{
    ::Test::DrawingServices services;
    Resource::ResourceService& registry = services.resources();
    EXPECT_FALSE(registry.permutationNoise);
    const auto& permutation = registry.permutationNoise.createResource();
    ASSERT_TRUE(permutation);
    EXPECT_EQ(permutation->width, 256u);
    EXPECT_EQ(permutation->height, 256u);
    EXPECT_EQ(permutation->format, 41u);
    // The image is read back and compared with the generator's own values, so size, order and
    // precision must all survive the upload.
    EXPECT_EQ(GpuTest::pixels(*permutation), Resource::NoiseImage::permutation());
    // The second request must hand out the image already made.
    EXPECT_EQ(registry.permutationNoise.createResource().get(), permutation.get());
    EXPECT_EQ(GpuTest::pixels(*registry.smoothNoise.createResource()), Resource::NoiseImage::smooth());
}

TEST(ResourceServiceGpu, ShaderListsAreInstalledWhileTheRegistryLives)
{
    // Records which list applies with no registry of this test alive. It is only a reference for
    // the comparison at the end, so its value is not checked itself.
    Resource::ShaderResource before;
    {
        ::Test::DrawingServices services;
        Resource::ShaderResource during;
        Resource::ShaderStateResource states;
        EXPECT_EQ(during.shaderList, &services.resources().shaders);
        EXPECT_EQ(states.blendStateList, &services.resources().blendStates);
        EXPECT_EQ(states.samplerStateList, &services.resources().samplerStates);
        EXPECT_EQ(states.rasterizerStateList, &services.resources().rasterizerStates);
        EXPECT_TRUE(services.resources().rasterizerStates[0].createResource());
    }
    // The services were destroyed at the end of the block, so a new object must see the same list
    // as before they existed.
    Resource::ShaderResource after;
    EXPECT_EQ(after.shaderList, before.shaderList);
}

} // namespace
