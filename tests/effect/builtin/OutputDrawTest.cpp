// The standard outputs drawing an image into a frame on the software
// device against the CPU reference of the drawing (tolerance 2e-3: the
// frame holds half floats), their views, and the sound they mix.
#include "BuiltinFixture.h"

#include "edit/Object.h"
#include "effect/builtin/AudioOutput.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/SimpleOutput.h"
#include "media/AudioBuffer.h"
#include "render/BlendReference.h"
#include "render/FrameFixture.h"
#include "render/RenderObjectContext.h"
#include "shader/StateList.h"

#include <cmath>

using namespace Effect;
using FrameFixture::Pixel;

namespace {

// Draws a small uniform image through each output effect into a uniform frame and compares every
// pixel with BlendReference. The fixture's bind attaches the effect to an object and a context,
// draw runs the video path on top of that, and expectColumns checks where the image landed.
// Geometry and blend selection are also checked directly through getOutputView, and sound through
// outputAudio, which reuse bind or build a context by hand. In each of these paths the effect has
// to belong to an object before the context is bound to it.
constexpr float Tolerance = 2e-3f;
// Both colours are partly transparent with no channel above its alpha, as premultiplied pixels
// require. They differ in every channel, so an undrawn pixel cannot pass for a blended one.
const Pixel S = {0.3f, 0.15f, 0.05f, 0.5f};
const Pixel D = {0.2f, 0.6f, 0.7f, 0.8f};

class OutputDraw : public BuiltinTest::BuiltinRegistry {
protected:
    // A context bound to a fresh object whose only effect is `effect`.
    Render::RenderObjectContext bind(const std::shared_ptr<EffectBase>& effect, Media::RenderBuffer& target)
    {
        auto object = std::make_shared<Edit::Object>(0, 0, 10);
        object->effects = {effect};
        Render::RenderObjectContext context;
        // The context keeps only a pointer to the target, so the target has to outlive the
        // returned context.
        context.view.frameSizeSource = &target;
        // Point sampling: each frame pixel shows exactly one texel.
        context.view.sampler = &(*GpuTest::GpuServices::get().samplers)[5];
        context.bindObject(object);
        return context;
    }

    // A 4 x 2 frame of D with a 2 x 2 image of S drawn by the output.
    std::vector<Pixel> draw(const std::shared_ptr<EffectBase>& effect)
    {
        // Unmoved, the image covers columns 1 and 2. An x of -1 moves it to columns 0 and 1, and
        // an x of 1 to columns 2 and 3, which leaves two untouched columns to compare in either
        // case.
        auto target = FrameFixture::frame(4, 2, D);
        auto context = bind(effect, *target);
        effect->outputVideo(context, *target, FrameFixture::image(2, 2, {S, S, S, S}));
        return FrameFixture::read(*target);
    }

    // Columns `first` and `first + 1` hold `inside`, the others the frame.
    static void expectColumns(const std::vector<Pixel>& got, int first, const Pixel& inside, const std::string& what)
    {
        // Stops before the loop if the frame is not the 4 by 2 that the column arithmetic assumes.
        ASSERT_EQ(got.size(), 8u);
        for (size_t i = 0; i < got.size(); ++i) {
            const int column = int(i % 4);
            const Pixel& expected = column == first || column == first + 1 ? inside : D;
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(expected[c], got[i][c], Tolerance) << what << " pixel " << i << " channel " << c;
        }
    }
};

// A transparency of 40 leaves an opacity of 0.6, the factor handed to the reference. A new effect
// for each mode keeps settings from carrying over.
TEST_F(OutputDraw, ImageOutputsDrawEveryBlendModeWithTheirTransparency)
{
    for (const wchar_t* name : {L"標準描画", L"映像再生"}) {
        for (int mode = 0; mode <= 12; ++mode) {
            auto effect = registry->createEffect(name);
            auto& output = dynamic_cast<BasicOutput&>(*effect);
            output.blend.value = mode;
            output.transparency.setValueAt(40, 0);
            output.x.setValueAt(-1, 0);
            const std::string what = System::toUtf8(name) + " mode " + std::to_string(mode);
            expectColumns(draw(effect), 0, BlendReference::composite(mode, S, 0.6f, D), what);
        }
    }
}

TEST_F(OutputDraw, PlainOutputPastesAtRoundedWholePixelsOrDrawsScaled)
{
    // Each mode is pasted at half opacity, one pixel to the right of the centre.
    for (int mode : {0, 3, 12}) {
        auto effect = registry->createEffect(L"基本出力");
        auto& output = dynamic_cast<SimpleOutput&>(*effect);
        output.blend.value = mode;
        output.transparency.setValueAt(50, 0);
        output.x.setValueAt(1, 0);
        const std::string what = "paste mode " + std::to_string(mode);
        expectColumns(draw(effect), 2, BlendReference::composite(mode, S, 0.5f, D), what);
    }
    // At 200 % the image is drawn, not pasted: it covers the whole frame.
    auto effect = registry->createEffect(L"基本出力");
    auto& output = dynamic_cast<SimpleOutput&>(*effect);
    // Doubling the 2 by 2 image gives 4 by 4, wider than or as wide as the frame in both
    // directions, so no pixel of D may remain. Transparency is left at its default, hence the
    // opacity of 1 in the reference.
    output.zoom.setValueAt(200, 0);
    for (const Pixel& p : draw(effect))
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(BlendReference::composite(0, S, 1.0f, D)[c], p[c], Tolerance);
}

// A positive aspect narrows the width and a negative one flattens the height, each on top of the
// zoom. Aspect 40 at zoom 200 gives scaleX = 2 * (1 - 0.4) = 1.2, while scaleY stays 2.
TEST_F(OutputDraw, ViewsOfTheOutputs)
{
    auto frame = FrameFixture::frame(4, 2);
    struct Case {
        double aspect, zoom;
        int blend, inherited;
        bool skipPosition;
        float scaleX, scaleY, positionX;
        int expectedBlend;
    } cases[] = {
        {0, 100, 0, 3, false, 1, 1, 2.5f, 3},      // "通常" keeps an inherited mode
        {0, 100, 1, 3, false, 1, 1, 2.5f, 1},      // any other replaces it
        {100, 100, 0, 0, false, 0, 1, 2.5f, 0},    // aspect +100: no width
        {-100, 50, 0, 0, false, 0.5f, 0, 2.5f, 0}, // aspect -100: no height
        {40, 200, 0, 0, true, 1.2f, 2, 0, 0},      // the position is skipped
    };
    for (const Case& c : cases) {
        auto effect = registry->createEffect(L"標準描画");
        auto& output = dynamic_cast<VideoOutput&>(*effect);
        output.aspect.setValueAt(c.aspect, 0);
        output.zoom.setValueAt(c.zoom, 0);
        output.blend.value = c.blend;
        output.x.setValueAt(2.5, 0);
        auto context = bind(effect, *frame);
        // The inherited mode and the skip flag are inputs to getOutputView, so they have to be set
        // before the call.
        context.view.blendMode = c.inherited;
        context.skipPosition = c.skipPosition;
        const OutputView view = effect->getOutputView(context);
        EXPECT_FLOAT_EQ(view.scaleX, c.scaleX) << c.aspect;
        EXPECT_FLOAT_EQ(view.scaleY, c.scaleY) << c.aspect;
        EXPECT_FLOAT_EQ(view.positionX, c.positionX) << c.aspect;
        EXPECT_EQ(view.blendMode, c.expectedBlend) << c.aspect;
    }
    // The plain output rounds its position, halves away from zero: a
    // moving whole-pixel value passes halves between its points.
    for (auto [end, expected] : {std::pair{"5", 3.0f}, std::pair{"-5", -3.0f}, std::pair{"3", 2.0f}}) {
        auto effect = registry->createEffect(L"基本出力");
        auto& output = dynamic_cast<SimpleOutput&>(*effect);
        output.x.fromString(std::string("0,") + end + ",直線移動,0");
        auto object = std::make_shared<Edit::Object>(0, 0, 100);
        object->effects = {effect};
        Render::RenderObjectContext context;
        // Frame 50 of an object spanning 0 to 100 is exactly halfway along the straight movement.
        context.frame = 50;
        context.time = 50;
        context.bindObject(object);
        // Confirms that the item still delivers the unrounded half, so the rounding seen in the
        // next check happens in the view. The sign is left to that check.
        EXPECT_DOUBLE_EQ(std::fabs(output.x.getValue(context)), std::fabs(std::stod(end)) / 2) << end;
        EXPECT_FLOAT_EQ(effect->getOutputView(context).positionX, expected) << end;
    }
}

// Volume scales both channels, while pan only weakens the side it moves away from: right pan
// lowers the left channel, left pan the right. At volume 50 and pan -50 the left gain is 0.5 and
// the right is 0.5 * 0.5 = 0.25.
TEST_F(OutputDraw, SoundOutputsMixWithVolumeAndPan)
{
    struct Case {
        double volume, pan;
        float left, right;
    } cases[] = {
        {100, 0, 1, 1}, {0, 0, 0, 0}, {200, 0, 2, 2}, {100, 100, 0, 1}, {100, -100, 1, 0}, {50, -50, 0.5f, 0.25f},
    };
    for (const wchar_t* name : {L"音声再生", L"映像再生"}) {
        for (const Case& c : cases) {
            auto effect = registry->createEffect(name);
            auto* volume = dynamic_cast<EffectItemNumber*>(effect->findItem(L"音量"));
            auto* pan = dynamic_cast<EffectItemNumber*>(effect->findItem(L"左右"));
            volume->setValueAt(c.volume, 0);
            pan->setValueAt(c.pan, 0);
            auto input = std::make_unique<Media::AudioBuffer>();
            input->allocate(16, 2);
            Media::AudioBuffer mix;
            mix.allocate(16, 2);
            // The mix has to start silent, because the expected values hold only the input's
            // contribution.
            mix.clear();
            for (uint32_t i = 0; i < 16; ++i) {
                // Different levels on the two sides make swapped channels show up even where both
                // gains are equal.
                input->getChannel(false)[i] = 0.5f;
                input->getChannel(true)[i] = 0.25f;
            }
            // Sound needs no picture; the single-pixel frame is there only because bind requires a
            // target.
            auto frame = FrameFixture::frame(1, 1);
            auto context = bind(effect, *frame);
            effect->outputAudio(context, mix, std::move(input));
            const std::string what = System::toUtf8(name) + " " + std::to_string(c.volume) + "/" + std::to_string(c.pan);
            for (uint32_t i = 0; i < 16; ++i) {
                EXPECT_NEAR(mix.getChannel(false)[i], 0.5f * c.left, 1e-6) << what;
                EXPECT_NEAR(mix.getChannel(true)[i], 0.25f * c.right, 1e-6) << what;
            }
        }
    }
}

} // namespace
