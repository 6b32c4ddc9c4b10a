// Scripts drawing their object into the frame through the object's own
// output on the software device, against the CPU reference of the drawing
// (tolerance 2e-3: the frame holds half floats).
#include "ScriptRunFixture.h"

#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "render/BlendReference.h"
#include "render/FrameFixture.h"
#include "shader/StateList.h"

#include <gtest/gtest.h>

namespace {

using FrameFixture::Pixel;
using ScriptTest::ScriptRun;

constexpr float Tolerance = 2e-3f;
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 2;
const Pixel Red = {1, 0, 0, 1};
const Pixel Blue = {0, 0, 1, 1};
const Pixel Clear = {0, 0, 0, 0};

// An 8 x 2 frame and a 2 x 2 red object image; the object is an image
// input drawn by the standard output, with the script after them.
class ScriptDrawing : public ScriptRun {
protected:
    std::unique_ptr<Media::RenderBuffer> frame;
    bool imageLeft = false;

    void SetUp() override
    {
        ScriptRun::SetUp();
        GpuTest::GpuServices::get();
        frame = FrameFixture::frame(FrameWidth, FrameHeight, Clear);
        context.view.frameSizeSource = frame.get();
        context.view.sampler = &(*GpuTest::GpuServices::get().samplers)[5];
        context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    }

    // Runs the body with the object image; the script's error text or "".
    std::string draw(const std::string& body)
    {
        auto effect = makeEffect("");
        context.view.positionX = 0;
        object->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(), effect};
        auto instance = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context);
        instance->setObjectBuffer(FrameFixture::image(2, 2, {Red, Red, Red, Red}));
        std::string error;
        try {
            instance->executeEffect(body);
        } catch (const std::exception& e) {
            error = e.what();
        }
        imageLeft = instance->takeObjectBuffer() != nullptr;
        return error;
    }

    // The frame's columns, each expected the same in both rows.
    void expectColumns(const std::vector<Pixel>& columns, const std::string& what)
    {
        const std::vector<Pixel> got = FrameFixture::read(*frame);
        ASSERT_EQ(got.size(), size_t(FrameWidth * FrameHeight));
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
        FrameFixture::clear(*frame, Clear);
        EXPECT_EQ(draw(c.body), "") << c.body;
        EXPECT_FALSE(imageLeft) << c.body << ": a drawn object is not drawn again";
        expectColumns(c.columns, c.body);
    }
}

TEST_P(ScriptDrawing, MalformedPolygonsRaiseAndDrawNothing)
{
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
        expectColumns(std::vector<Pixel>(FrameWidth, Clear), c.body);
    }
}

} // namespace
