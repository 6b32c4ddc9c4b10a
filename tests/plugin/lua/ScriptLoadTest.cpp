// `load` kinds and `setfont` on both run times with the real image cache,
// input service, figure list and text drawing on the software device:
// images against their files, texts against the text drawing handed to
// memory (tolerance 1e-3: half floats), figures, other layers' objects and
// the object drawn before.
#include "ScriptImageFixture.h"

#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "effect/builtin/BuiltinFixture.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/InputServiceScopes.h"
#include "effect/script/ScriptEffects.h"
#include "media/TextDraw.h"
#include "resource/DrawingTestServices.h"
#include "support/HalfFloat.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using namespace ScriptTest;

// Replaces any image by a 1 x 1 image.
class ShrinkFilter : public Effect::EffectBase {
public:
    ShrinkFilter() : EffectBase(L"shrink", Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<ShrinkFilter>(); }
    Effect::ImagePointer filterVideo(Render::RenderObjectContext&, Effect::ImagePointer) override
    {
        // The incoming image is dropped whatever its size, so the size alone tells the layer test
        // whether this filter ran: 30x30 without it, 1x1 with it.
        return std::make_unique<Media::ResourceBuffer>(1, 1);
    }
};

class ScriptLoads : public ScriptImages {
protected:
    ::Test::DrawingServices drawing;
    BuiltinTest::InputServiceScopes inputs;
    ::Test::TempDir dir;

    // The result is pasted unescaped into single-quoted Lua strings, so a name must hold no quote
    // or backslash.
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }

    // The text drawing of `text` in half floats, row by row.
    static std::vector<float> referenceText(const std::wstring& text, const wchar_t* font, float size, int decoration,
                                            const Media::ColorRGBA& color1, const Media::ColorRGBA& color2,
                                            uint32_t& width, uint32_t& height)
    {
        // Both tables are indexed by the decoration number without a bounds check, so it must lie
        // in 0 to 6. Decoration 3 takes outline 0.15 and no shadow, decoration 1 takes shadow 1.0
        // and no outline.
        const float outlines[] = {0, 0, 0, 0.15f, 0.075f, 0.225f, 0.075f};
        const float shadows[] = {0, 1.0f, 0.5f, 0, 0, 0, 0};
        Media::TextDraw draw(text.c_str(), font, size, outlines[decoration], shadows[decoration], decoration != 6,
                             false, false, false, 0, 0, 0, 0.5, 0, color1, color2);
        draw.layoutLines(nullptr);
        // The size is read after the layout call. It goes both to the surface below and, through
        // the reference parameters, to the caller, which checks it before comparing pixels.
        width = uint32_t(draw.imageWidth());
        height = uint32_t(draw.imageHeight());
        std::vector<float> out;
        // Rows may be padded, so each one starts at pitch * y, while `out` is packed without gaps.
        // A pixel is four half floats, 8 bytes: at width 10 a row has 40 values, and value x sits
        // at byte x * 2. The callback must have run before drawToSurface returns, because `out` is
        // returned right after it.
        draw.drawToSurface({width, height, 10, [&](const uint8_t* rows, size_t pitch) {
                                for (uint32_t y = 0; y < height; ++y)
                                    for (uint32_t x = 0; x < width * 4; ++x)
                                        out.push_back(::Test::halfToFloat(rows + pitch * y + x * 2));
                            }});
        return out;
    }

    // Draws the reference anew for every call and compares it with the image the last run left. A
    // failed ASSERT here leaves only this helper, so the calling test goes on with its next step.
    void expectText(const std::wstring& text, const wchar_t* font, float size, int decoration,
                    const Media::ColorRGBA& color1, const Media::ColorRGBA& color2, const std::string& what)
    {
        uint32_t width = 0, height = 0;
        const std::vector<float> wanted = referenceText(text, font, size, decoration, color1, color2, width, height);
        ASSERT_TRUE(leftImage) << what;
        ASSERT_EQ(leftImage->width, width) << what;
        ASSERT_EQ(leftImage->height, height) << what;
        const std::vector<float> got = GpuTest::pixels(*leftImage);
        float worst = 0;
        // The size checks above keep wanted[i] in range, as both vectors then hold width * height
        // * 4 floats. Only the largest difference is kept, so a wrong drawing gives one failure
        // instead of one for each channel.
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - wanted[i]));
        EXPECT_LE(worst, 1e-3f) << what;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptLoads, ::testing::Values("lua", "luaJIT"));

TEST_P(ScriptLoads, PathsAndWordsChooseTheirKind)
{
    const std::string png = path("red.png");
    BuiltinTest::writeSolidPng(png, 3, 2, 255, 0, 0);
    // The label is asked from the live figure list, so the test follows whatever name the list
    // gives the circle. Script bodies are byte strings, hence the conversion to UTF-8.
    const std::wstring figure = Resource::ResourceService::Get().figures.list.getSourceLabel(
        Effect::FigureLoad::CircleIndex);
    const std::string figureName = System::toUtf8(figure);
    // Each body reports through mes, and the text arrives in `message`. The two movie cases both
    // return 0 but differ in the image: the unreadable file leaves width 0, the other keeps the 2
    // pixel wide object image.
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {"obj.load('" + png + "') mes(obj.w .. 'x' .. obj.h)", "3x2"},
        {"obj.load('image', '" + png + "') mes(obj.w .. 'x' .. obj.h)", "3x2"},
        {"obj.load('" + figureName + "') mes(obj.w .. 'x' .. obj.h)", "100x100"},
        {"obj.load('figure', '" + figureName + "', 0xff0000, 20) mes(obj.w .. 'x' .. obj.h)", "20x20"},
        {"obj.load('figure', '" + figureName + "', 0xff0000, 0) mes(obj.w .. 'x' .. obj.h)", "0x0"},
        // A word that is no path and no figure is a text.
        {"obj.load('nothing') mes(tostring(obj.w > 0 and obj.h > 0))", "true"},
        // An unreadable movie removes the image and lasts no time.
        {"mes(obj.load('movie', '" + path("none.avi") + "') .. ' ' .. obj.w)", "0 0"},
        {"mes(obj.load('movie', '') .. ' ' .. obj.w)", "0 2"},
        // The transform starts afresh.
        {"obj.ox = 5 obj.rx = 3 obj.zoom = 2 obj.alpha = 0.5 obj.load('plane', 2, 2)\n"
         "mes(obj.ox .. ' ' .. obj.rx .. ' ' .. obj.zoom .. ' ' .. obj.alpha)",
         "0 0 1 1"},
    };
    // run hands back the script's error text, so it is checked before `message`, which means
    // little after a failed script.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.body), "") << c.body;
        EXPECT_EQ(message, c.expected) << c.body;
    }
    ASSERT_EQ(run("obj.load('" + png + "')"), "");
    expectPixel(FrameFixture::read(*leftImage)[0], Red, "image pixel");
    ASSERT_EQ(run("obj.load('figure', '" + figureName + "', 0xff0000, 20)"), "");
    // Row 10, column 10 of a 20 wide image is index 210. The centre lies well inside the circle,
    // away from its blended edge.
    expectPixel(FrameFixture::read(*leftImage)[10 * 20 + 10], Red, "figure centre");

    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before a script opens the file. The other failure case names a file that is not created.
    std::ofstream(path("broken.svg")) << "not a figure";
    const struct {
        std::string body;
        const char* error;
    } failures[] = {
        {"obj.load('figure', '" + path("missing.svg") + "')", "figure not exist"},
        {"obj.load('" + path("broken.svg") + "')", "not supported figure file"},
    };
    for (const auto& c : failures) {
        // The wanted words only need to occur somewhere in the error, so text around them may
        // change.
        const std::string error = run(c.body);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
    }
}

TEST_P(ScriptLoads, TextsTakeTheFontStateOfTheirRun)
{
    // White and black are what the reference uses for scripts that give setfont no colours; red
    // and blue match the two colour numbers of the first script.
    const Media::ColorRGBA white{1, 1, 1, 1}, black{0, 0, 0, 1};
    const Media::ColorRGBA red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    ASSERT_EQ(run("obj.setfont('DejaVu Sans', 20, 3, 0xff0000, 0x0000ff) obj.load('text', 'Ab', 0, 0.5)"), "");
    // The load call passes speed 0 and time 0.5, and the reference holds the whole text: speed 0
    // hides nothing.
    expectText(L"Ab", L"DejaVu Sans", 20, 3, red, blue, "every field");
    // The global form; a later call with only a name keeps the rest.
    ASSERT_EQ(run("setfont('DejaVu Sans', 30, 1) setfont('DejaVu Sans') obj.load('text', 'Ab', 0, 0.5)"), "");
    // Size 30 and decoration 1 come from the first setfont call, as the second one passes only the
    // name.
    expectText(L"Ab", L"DejaVu Sans", 30, 1, white, black, "name only");
    // A new run starts from the first font state.
    ASSERT_EQ(run("obj.load('text', 'Ab', 0, 0.5)"), "");
    // Size 40 and decoration 0 show that the 30 and 1 set by the run before were not carried over.
    expectText(L"Ab", L"", 40, 0, white, black, "fresh run");
    // Speed and time reveal characters: two a second, half a second in.
    ASSERT_EQ(run("obj.load('text', 'Abcd', 2, 0.5) local w1 = obj.w obj.load('text', 'Abcd', 0, 0.5)\n"
                  "mes(tostring(w1 == obj.w))"),
              "");
    // At speed 2 and time 0.5 one of the four characters is shown. The script saves the first
    // width in w1 because the second load replaces obj.w.
    EXPECT_EQ(message, "true") << "the layout keeps its size while characters are hidden";
}

TEST_P(ScriptLoads, OtherLayersAndTheObjectBeforeGiveTheirImages)
{
    // Scripts count layers from 1, so this object at index 0 is the one obj.load('layer', 1)
    // finds.
    auto other = scene.createObject(0, 0, 100);
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->size.setValueAt(30, 0);
    // Order matters: the figure makes the 30 x 30 image and the filter then replaces it. Only the
    // load with `true` as third argument lets the filter run.
    other->effects = {figure, std::make_shared<ShrinkFilter>()};
    scene.updateLayers();
    const struct {
        const char* body;
        const char* expected;
    } cases[] = {
        {"obj.load('layer', 1) mes(obj.w .. 'x' .. obj.h)", "30x30"},
        {"obj.load('layer', 1, true) mes(obj.w .. 'x' .. obj.h)", "1x1"},
        {"obj.load('layer', 5) mes(obj.w)", "0"},
        {"obj.load('layer', 0) mes(obj.w)", "0"},
        {"obj.load('layer', 99999) mes(obj.w)", "0"},
    };
    // A layer without an object, number 0 and a number far out of range all count as plain misses:
    // width 0 and no script error.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.body), "") << c.body;
        EXPECT_EQ(message, c.expected) << c.body;
    }

    // The slot owns the image and the context only points at the slot. The first load takes the
    // image out, giving 1x3, so the second finds nothing and gives width 0.
    std::unique_ptr<Media::ResourceBuffer> slot = FrameFixture::image(1, 3, {Red, Red, Red});
    context.previousObject = &slot;
    EXPECT_EQ(run("obj.load('before') local a = obj.w .. 'x' .. obj.h obj.load('before') mes(a .. ' ' .. obj.w)"), "");
    EXPECT_EQ(message, "1x3 0");
    // An empty slot proves that the image was moved out and not copied.
    EXPECT_FALSE(slot);
    // The slot is a local variable, so the context must let go of it before the test body ends.
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line.
    context.previousObject = nullptr;
}

} // namespace

namespace {

// An object whose script loads its own layer runs into the nesting limit
// and ends with a logged error instead of recursing without end.
TEST_P(ScriptLoads, AnObjectLoadingItsOwnLayerStopsAtTheNestingLimit)
{
    auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"self");
    auto input = std::make_shared<Effect::ScriptInput>(resource);
    // The first script line names the run time of this test instance; the second loads layer 1,
    // which is the object the script itself belongs to.
    input->setScriptData({L"self", std::string("--script:") + GetParam() + "\nobj.load('layer', 1)\n"}, L"/scripts",
                         nullptr, nullptr);
    auto self = scene.createObject(0, 0, 100);
    self->effects = {input};
    scene.updateLayers();
    // Layer 0 in the context and layer 1 in the script mean the same object, which closes the
    // loop.
    context.layer = 0;
    context.bindObject(self);
    // The error does not leave inputVideo as an exception: the call returns no image, and the
    // failure shows only in the log.
    EXPECT_FALSE(input->inputVideo(context));
    EXPECT_TRUE(log.contains("script exception")) << log.text();
}

} // namespace
