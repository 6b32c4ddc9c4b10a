// Scripts drawing their object into the frame through the object's own
// output on the software device, against the CPU reference of the drawing
// (tolerance 2e-3: the frame holds half floats).
#include "ScriptRunFixture.h"

#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "render/BlendReference.h"
#include "render/FrameFixture.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "effect/script/ScriptEffects.h"
#include "shader/StateList.h"

#include <gtest/gtest.h>

namespace {

using FrameFixture::Pixel;
using ScriptTest::ScriptRun;

constexpr float Tolerance = 2e-3f;
// An object's x is measured from the frame's centre, so column = x + 4 here: the 2 x 2 image at x
// 0 spans -1 to 1 and fills columns 3 and 4. With y from -1 to 1 it covers both rows, which is why
// a case needs just one row of expected pixels.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 2;
const Pixel Red = {1, 0, 0, 1};
const Pixel Blue = {0, 0, 1, 1};
const Pixel Clear = {0, 0, 0, 0};

// An 8 x 2 frame and a 2 x 2 red object image; the object is an image
// input drawn by the standard output, with the script after them.
class ScriptDrawing : public ScriptRun {
protected:
    // The context holds a plain pointer to this buffer. It is made once per test, so pixels drawn
    // by one draw() are still there at the next unless the test clears them.
    std::unique_ptr<Media::RenderBuffer> frame;
    // Shared by the draw() calls of one test: a "tempbuffer" or "cache:" image stored by one
    // script can still be found by the next, and by the test itself.
    Render::ResourceCache cache{1 << 20};
    // False when the script's drawing used up the object, true when an image is left for the
    // normal output to draw.
    bool imageLeft = false;
    std::unique_ptr<Media::ResourceBuffer> leftImage;
    std::string message;

    void SetUp() override
    {
        ScriptRun::SetUp();
        GpuTest::GpuServices::get();
        frame = FrameFixture::frame(FrameWidth, FrameHeight, Clear);
        context.view.frameSizeSource = frame.get();
        // Entry 5 is the starting sampler; the options test expects "clamp" to move the view to
        // entry 1 and a missing value to leave a null pointer.
        context.view.sampler = &(*GpuTest::GpuServices::get().samplers)[5];
        context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        context.resourceCache = &cache;
    }

    // Runs the body with the object image; the script's error text or "".
    std::string draw(const std::string& body, const std::string& header = "")
    {
        auto effect = makeEffect(header);
        // The context lives through the whole test, so the X position goes back to 0 here; the
        // other view fields are not reset by this helper.
        context.view.positionX = 0;
        object->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(), effect};
        // A new instance for each call, given a new red image, so a script that cleared or
        // replaced its object can't affect the next call.
        auto instance = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context);
        instance->setObjectBuffer(FrameFixture::image(2, 2, {Red, Red, Red, Red}));
        std::string error;
        // The exception becomes text instead of leaving the helper, so the lines below also run
        // after a failed script and a test can check that the object image is still there.
        try {
            instance->executeEffect(body);
        } catch (const std::exception& e) {
            error = e.what();
        }
        message = System::toUtf8(instance->message);
        // Taking the buffer moves it out of the instance, which ends with this call; the tests
        // read its pixels afterwards through leftImage.
        leftImage = instance->takeObjectBuffer();
        imageLeft = leftImage != nullptr;
        return error;
    }

    // The frame's columns, each expected the same in both rows.
    void expectColumns(const std::vector<Pixel>& columns, const std::string& what)
    {
        const std::vector<Pixel> got = FrameFixture::read(*frame);
        // A fatal failure returns from this helper alone; the calling test carries on with its
        // next case.
        ASSERT_EQ(got.size(), size_t(FrameWidth * FrameHeight));
        // Pixels come row by row, so i % FrameWidth is the column: pixel 10 is column 2 of the
        // second row. The list passed in must hold FrameWidth entries, as its size is not checked.
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(columns[i % FrameWidth][c], got[i][c], Tolerance)
                    << what << " pixel " << i << " channel " << c;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptDrawing, ::testing::Values("lua", "luaJIT"));

TEST_P(ScriptDrawing, DrawAndPolygonsReachTheFrameThroughTheOutput)
{
    const Pixel half = BlendReference::composite(0, Red, 0.5f, Clear);
    // The columns follow from x + 4. With ox 1 and an offset of 1 the centre is at 2, the image
    // spans 1 to 3 and fills columns 5 and 6. For polygons the corners count directly: x from 2 to
    // 4 gives columns 6 and 7. The 3 in the last case is the number of vertices per polygon, so
    // six rows make two triangles.
    const struct {
        const char* body;
        std::vector<Pixel> columns;
    } cases[] = {
        {"obj.draw()", {Clear, Clear, Clear, Red, Red, Clear, Clear, Clear}},
        // The script's own object values count as well as the offsets.
        {"obj.ox = 1 obj.draw(1)", {Clear, Clear, Clear, Clear, Clear, Red, Red, Clear}},
        {"obj.draw(-2, 0, 0, 1, 0.5)", {Clear, half, half, Clear, Clear, Clear, Clear, Clear}},
        {"obj.draw(-3) obj.draw(1)", {Red, Red, Clear, Clear, Red, Red, Clear, Clear}},
        // Flat quad over columns 0 and 1; texture coordinates past the
        // image are clamped to its edge.
        {"obj.drawpoly(-4,-1,0, -2,-1,0, -2,1,0, -4,1,0, 0,0, 9,0, 9,9, 0,9)",
         {Red, Red, Clear, Clear, Clear, Clear, Clear, Clear}},
        // A colour quad of vertices, and a whole textured quad with
        // texture coordinates in pixels.
        {"obj.drawpoly({{2,-1,0, 0,0,1,1}, {4,-1,0, 0,0,1,1}, {4,1,0, 0,0,1,1}, {2,1,0, 0,0,1,1}})",
         {Clear, Clear, Clear, Clear, Clear, Clear, Blue, Blue}},
        {"obj.drawpoly({{-2,-1,0, 0,-1,0, 0,1,0, -2,1,0, 0,0, 2,0, 2,2, 0,2}}, 0.5)",
         {Clear, Clear, half, half, Clear, Clear, Clear, Clear}},
        // Two triangles make the same square.
        {"obj.drawpoly({{0,-1,0,0,0}, {2,-1,0,1,0}, {2,1,0,1,1}, {0,-1,0,0,0}, {2,1,0,1,1}, {0,1,0,0,1}}, 3)",
         {Clear, Clear, Clear, Clear, Red, Red, Clear, Clear}},
    };
    for (const auto& c : cases) {
        // The cases share one frame; without this the columns filled by an earlier case would show
        // up in the next comparison.
        FrameFixture::clear(*frame, Clear);
        EXPECT_EQ(draw(c.body), "") << c.body;
        EXPECT_FALSE(imageLeft) << c.body << ": a drawn object is not drawn again";
        expectColumns(c.columns, c.body);
    }
}

TEST_P(ScriptDrawing, MalformedPolygonsRaiseAndDrawNothing)
{
    // Six vertices can't be split into fours, hence "(6/4)". The other cases break the table's
    // shape: a number where the first row should be, rows of six values, one row a value short of
    // its neighbours, and a text in place of the last row.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"obj.drawpoly({{0,0,0,0,0}, {1,0,0,1,0}, {1,1,0,1,1}, {0,0,0,0,0}, {1,1,0,1,1}, {0,1,0,0,1}}, 4)",
         "invalid vertex num (6/4)"},
        {"obj.drawpoly({1, 2, 3})", "argument not table"},
        {"obj.drawpoly({{0,0,0,0,0,0}, {0,0,0,0,0,0}, {0,0,0,0,0,0}, {0,0,0,0,0,0}})", "invalid number of argument"},
        {"obj.drawpoly({{0,0,0,0,0}, {1,0,0,1,0}, {1,1,0,1}, {0,1,0,0,1}})", "invalid number of argument"},
        {"obj.drawpoly({{0,0,0,0,0}, {1,0,0,1,0}, {1,1,0,1,1}, 'x'})", "invalid number of argument"},
    };
    for (const auto& c : cases) {
        const std::string error = draw(c.body);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
        EXPECT_TRUE(imageLeft) << c.body;
        // The frame is not cleared between these cases: it starts clear, and anything a failing
        // script drew would stay visible here.
        expectColumns(std::vector<Pixel>(FrameWidth, Clear), c.body);
    }
}

// Whole buffers: copies between the object, the cache and the frame, and
// clearing; the object values show a copied object's new size.
TEST_P(ScriptDrawing, BuffersCopyAndClear)
{
    const Pixel green = {0, 1, 0, 1};
    // The object is cleared to blue after its copy to "cache:red", so the red found at the end
    // proves that the copy has pixels of its own. "tmp" and "tempbuffer" name the same image, and
    // clearing it after the last copy must not touch the object either.
    EXPECT_EQ(draw("local a = obj.copybuffer('cache:red', 'obj')\n"
                   "obj.clearbuffer('object', 0x0000ff)\n"
                   "local b = obj.copybuffer('tmp', 'cache:red')\n"
                   "obj.clearbuffer('framebuffer', 0x00ff00)\n"
                   "local c = obj.copybuffer('obj', 'frm')\n"
                   "local w, h = obj.w, obj.h\n"
                   "local d = obj.copybuffer('obj', 'tmp')\n"
                   "obj.clearbuffer('tempbuffer')\n"
                   "mes(tostring(a)..tostring(b)..tostring(c)..tostring(d)..w..'x'..h..obj.w..'x'..obj.h\n"
                   "    ..tostring(obj.copybuffer('tmp', 'cache:never')))"),
              "");
    // Four successful copies, then 8x2 while the object holds the frame's copy, 2x2 once the
    // scratch image is copied back, and false for a cache name that was never stored.
    EXPECT_EQ(message, "truetruetruetrue8x22x2false");
    ASSERT_TRUE(leftImage);
    for (const Pixel& p : FrameFixture::read(*leftImage))
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(p[c], Red[c], Tolerance);
    expectColumns(std::vector<Pixel>(FrameWidth, green), "cleared frame");
    // The scratch image lies in the resource cache under this name; clearing it without a colour
    // gives transparent black.
    auto temp = cache.find("tempbuffer");
    ASSERT_TRUE(temp);
    for (const Pixel& p : FrameFixture::read(*temp))
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(p[c], Clear[c], Tolerance);

    // An object as large as the frame replaces the frame's pixels.
    EXPECT_EQ(draw("obj.copybuffer('obj', 'frm') obj.clearbuffer('object', 0xff0000) "
                   "mes(tostring(obj.copybuffer('framebuffer', 'obj')))"),
              "");
    EXPECT_EQ(message, "true");
    expectColumns(std::vector<Pixel>(FrameWidth, Red), "copied object");

    // "frm" is accepted as a source above but refused as a target, where the frame is called
    // "framebuffer". Each draw() starts with a 2 x 2 object, so copying it to the 8 x 2 frame
    // fails on size.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"obj.copybuffer('obj', 'obj')", "invalid buffer type"},
        {"obj.copybuffer('frm', 'tmp')", "invalid buffer type"},
        {"obj.copybuffer('framebuffer', 'obj')", "different buffer size"},
        {"obj.copybuffer('x', 'obj')", "invalid buffer type"},
        {"obj.clearbuffer('x')", "invalid buffer type. target"},
        {"obj.clearbuffer('cache:none') obj.copybuffer('tmp', 'nothing')", "invalid buffer type"},
    };
    for (const auto& c : cases) {
        const std::string error = draw(c.body);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
    }
}

// Drawing into the scratch image leaves the object to be drawn as usual;
// copied to the frame it shows what was drawn.
TEST_P(ScriptDrawing, DrawTargetsTakeTheDrawingInsteadOfTheFrame)
{
    // The scratch image gets the frame's size, 8 x 2, since a copy to the frame needs equal sizes;
    // x + 4 then gives the columns here too: 1 and 2 for the red image, 6 and 7 for the blue quad.
    EXPECT_EQ(draw("obj.setoption('drawtarget', 'tempbuffer', 8, 2)\n"
                   "obj.draw(-2)\n"
                   "obj.drawpoly({{2,-1,0, 0,0,1,1}, {4,-1,0, 0,0,1,1}, {4,1,0, 0,0,1,1}, {2,1,0, 0,0,1,1}})\n"
                   "obj.setoption('drawtarget', 'framebuffer')\n"
                   "obj.copybuffer('framebuffer', 'tmp')\n"),
              "");
    EXPECT_TRUE(imageLeft);
    expectColumns({Clear, Red, Red, Clear, Clear, Clear, Blue, Blue}, "scratch image copied to the frame");
}

TEST_P(ScriptDrawing, OptionsAnswerAndSetHowTheObjectIsDrawn)
{
    // Declares one track, so that "track_mode" has a track 0 to answer for.
    const std::string header = "--track0:X,0,10,1\n";
    EXPECT_EQ(draw("mes(obj.getoption('section_num') .. tostring(obj.getoption('multi_object')) .."
                   " tostring(obj.getoption('gui')) .. tostring(obj.getoption('camera_mode')) .."
                   " obj.getoption('track_mode', '0') .. obj.getoption('script_name') .."
                   " tostring(obj.getoption('script_name', -1)) .. tostring(obj.getoption('script_name', 1)))",
                   header),
              "");
    EXPECT_EQ(message, "1falsefalsefalse0test scriptnilnil");
    EXPECT_EQ(draw("obj.setoption('blend', 'add') obj.setoption('culling', 1) obj.setoption('billboard', 3) "
                   "obj.setoption('unknown', 1) obj.setoption('antialias', 1)"),
              "");
    EXPECT_EQ(context.view.blendMode, 1);
    EXPECT_EQ(context.view.hideBackFaces, 1);
    EXPECT_EQ(context.view.orientation, 3);
    // An unknown option name is only logged and the script goes on, whereas a bad value for a
    // known option raises, as in the cases below.
    EXPECT_TRUE(log.contains("invalid set option name=unknown"));
    EXPECT_EQ(draw("obj.setoption('blend', 99) obj.setoption('sampler', 'clamp')"), "");
    // A blend number past the end is held to 23, so 99 raises nothing; an unknown blend name does
    // raise.
    EXPECT_EQ(context.view.blendMode, 23);
    EXPECT_EQ(context.view.sampler, &(*GpuTest::GpuServices::get().samplers)[1]);
    EXPECT_EQ(draw("obj.setoption('sampler')"), "");
    EXPECT_EQ(context.view.sampler, nullptr);
    // Nothing is drawn here: the option alone makes the object count as drawn.
    EXPECT_EQ(draw("obj.setoption('draw_state', true)"), "");
    EXPECT_FALSE(imageLeft) << "a script that says it drew leaves no object to draw";

    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"obj.getoption('nothing')", "invalid get option name"},
        {"obj.getoption('track_mode', 'nope')", "invalid track name"},
        {"obj.getoption('camera_param')", "no camera control"},
        {"obj.setoption('blend', 'nothing')", "invalid blend type"},
        {"obj.setoption('sampler', 'Loop')", "invalid shader sampler type"},
        {"obj.setoption('drawtarget', 'elsewhere')", "invalid drawtarget type"},
    };
    for (const auto& c : cases) {
        const std::string error = draw(c.body, header);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
    }
}

// load replaces the object image and resets the object's transform.
TEST_P(ScriptDrawing, LoadMakesANewObjectImage)
{
    FrameFixture::clear(*frame, Blue);
    EXPECT_EQ(draw("obj.ox = 5 obj.load('plane', 3, 2, 0xff0000) local a = obj.w..'x'..obj.h..','..obj.ox\n"
                   "obj.load('framebuffer', 1, 0, 2, 2) local b = obj.w..'x'..obj.h\n"
                   "obj.load('plane', 0, 4) local c = obj.w..'x'..obj.h\n"
                   "obj.setoption('drawtarget', 'tempbuffer', 4, 2) obj.load('tempbuffer', 1, 0, 9, 9)\n"
                   "mes(a..' '..b..' '..c..' '..obj.w..'x'..obj.h)"),
              "");
    // The first load puts ox back from 5 to 0. A plane with a zero side becomes 0x0, whatever the
    // other side. The last load asks for 9 x 9 from x 1 of a 4 x 2 image and is cut to what
    // remains: 4 - 1 = 3 by 2.
    EXPECT_EQ(message, "3x2,0 2x2 0x0 3x2");
    EXPECT_EQ(draw("obj.load('framebuffer', 1, 0, 2, 2)"), "");
    ASSERT_TRUE(leftImage);
    EXPECT_EQ(leftImage->width, 2u);
    for (const Pixel& p : FrameFixture::read(*leftImage))
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(p[c], Blue[c], Tolerance);
    // Column 9 lies beyond the 8 columns, so no pixels remain to load; this is logged rather than
    // raised, and the width stays 2.
    EXPECT_EQ(draw("obj.load('framebuffer', 9, 0, 2, 2) mes(obj.w)"), "");
    EXPECT_EQ(message, "2") << "an empty range leaves the image";
    EXPECT_TRUE(log.contains("invalid framebuffer range"));
    // An earlier script in this test stored a scratch image in the shared cache; the null entry
    // takes its place, so the load below finds none and raises.
    cache.add("tempbuffer", nullptr, 0);
    const std::string missing = draw("obj.load('tempbuffer')");
    EXPECT_NE(missing.find("tempbuffer not exist"), std::string::npos) << missing;
}

// A scene-change script draws the picture from before the object (here a
// stand-in for the video worker's render) over the frame, which holds the
// picture after it, by the progress it reads with getvalue.
TEST_P(ScriptDrawing, SceneChangeScriptsDrawTheBeforePictureByTheirProgress)
{
    auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"fade");
    auto fade = std::make_shared<Effect::SceneChangeScript>(resource);
    fade->setScriptData({L"fade", std::string("--script:") + GetParam() +
                                      "\nobj.draw(0, 0, 0, 1, obj.getvalue('scenechange'))\n"},
                        L"/scripts", nullptr, nullptr);
    // The script stands alone, without an input or output effect: the picture it draws comes from
    // the context's preInputBuffer.
    object->effects = {fade};
    FrameFixture::clear(*frame, Blue);
    // With no before picture set, the run is logged and the frame must keep its blue.
    fade->controlVideo(context);
    EXPECT_TRUE(log.contains("no before frame buffer"));
    expectColumns(std::vector<Pixel>(FrameWidth, Blue), "without a before picture");

    auto before = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>();
    // The texture has to exist before the target view on it, and the clear below writes through
    // that view.
    before->buffer.createTexture2D(FrameWidth, FrameHeight);
    before->buffer.createRenderTargetView();
    FrameFixture::clear(before->buffer, Red);
    context.preInputBuffer = before;
    // Frame 25 of an object from 10 to 69.
    const float progress = 15.0f / 59.0f;
    // Progress is (25 - 10) / (69 - 10) = 15 / 59, about 0.254. Dividing by 59 rather than by the
    // 60 frames makes the last frame reach exactly 1.
    EXPECT_FLOAT_EQ(Effect::SceneChangeScript::progress(context), progress);
    fade->controlVideo(context);
    // The script passes the progress to obj.draw as opacity, so about a quarter of the red before
    // picture lies over the blue in every column.
    expectColumns(std::vector<Pixel>(FrameWidth, BlendReference::composite(0, Red, progress, Blue)), "halfway");
}

} // namespace
