// The basic transforms: what each does to the object's view, the drawn
// result through the standard drawing on the software device against the
// CPU reference of the drawing (tolerance 2e-3, half-float frames), and the
// margins of "領域拡張".
#include "BuiltinFixture.h"

#include "edit/Object.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/BasicTransforms.h"
#include "render/BlendReference.h"
#include "render/FrameFixture.h"
#include "render/RenderObjectContext.h"
#include "shader/StateList.h"

using namespace Effect;
using FrameFixture::Pixel;

namespace {

constexpr float Tolerance = 2e-3f;

class Transform : public BuiltinTest::BuiltinRegistry {
protected:
    // Items not listed keep the values the registry created them with. The cast to a reference
    // throws if a name belongs to an item that is not a number, so a wrong name cannot quietly set
    // nothing.
    std::shared_ptr<EffectBase> make(const wchar_t* name, std::vector<std::pair<const wchar_t*, double>> values)
    {
        auto effect = registry->createEffect(name);
        for (auto [item, value] : values)
            dynamic_cast<EffectItemNumber&>(*effect->findItem(item)).setValueAt(value, 0);
        return effect;
    }

    // Runs the filters of an object of [filters..., 標準描画] over a w x h
    // image into a fw x fh frame of `back`, as the render context would.
    std::vector<Pixel> draw(const std::vector<std::shared_ptr<EffectBase>>& filters, uint32_t w, uint32_t h,
                            const std::vector<Pixel>& texels, int32_t fw, int32_t fh, Pixel back)
    {
        auto object = std::make_shared<Edit::Object>(0, 0, 10);
        object->effects = filters;
        auto output = registry->createEffect(L"標準描画");
        // The output joins the list before the object is bound, so the context is bound to an
        // object with its complete chain.
        object->effects.push_back(output);
        auto frame = FrameFixture::frame(fw, fh, back);
        Render::RenderObjectContext context;
        context.view.frameSizeSource = frame.get();
        // Point sampling: each frame pixel shows exactly one texel.
        context.view.sampler = &(*GpuTest::GpuServices::get().samplers)[5];
        context.bindObject(object);
        ImagePointer image = FrameFixture::image(w, h, texels);
        // Each filter takes ownership of the image and returns the one for the next. The
        // transforms themselves travel in the context's view, which is why the same context must
        // go through every filter and then to the output.
        for (const auto& filter : filters)
            image = filter->filterVideo(context, std::move(image));
        output->outputVideo(context, *frame, std::move(image));
        return FrameFixture::read(*frame);
    }

    // The size check stops this helper before the loop could index past the shorter list. The
    // channel checks do not stop, so one run reports every pixel that is off.
    static void expectPixels(const std::vector<Pixel>& expected, const std::vector<Pixel>& got, const char* what)
    {
        ASSERT_EQ(expected.size(), got.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(expected[i][c], got[i][c], Tolerance) << what << " pixel " << i << " channel " << c;
    }
};

// Every field of the view is compared, not just those a transform sets, so an effect that also
// disturbs another field fails. Each case gets a fresh context because the changes pile up in its
// view.
TEST_F(Transform, EachTransformChangesTheView)
{
    struct Case {
        const wchar_t* name;
        std::vector<std::pair<const wchar_t*, double>> values;
        OutputView expected;
    };
    OutputView moved, scaled, faded, turned, collapsed;
    moved.positionX = 10.5f, moved.positionY = -3, moved.positionZ = 7;
    // The overall scale multiplies the one per axis: 150 % with 200 % and 50 % gives 3 and 0.75,
    // while Z takes the overall 1.5 alone.
    scaled.scaleX = 1.5f * 2, scaled.scaleY = 1.5f * 0.5f, scaled.scaleZ = 1.5f;
    faded.alpha = 0.25f; // two steps of 50
    // Angles stay in degrees and are not wrapped, so two full turns remain 720.
    turned.rotationX = 30, turned.rotationY = -45, turned.rotationZ = 720;
    // A scale of zero has to arrive as zero on all three axes.
    collapsed.scaleX = collapsed.scaleY = collapsed.scaleZ = 0;
    const Case cases[] = {
        {L"座標", {{L"X", 10.5}, {L"Y", -3}, {L"Z", 7}}, moved},
        {L"拡大率", {{L"拡大率", 150}, {L"X", 200}, {L"Y", 50}}, scaled},
        {L"拡大率", {{L"拡大率", 0}}, collapsed},
        {L"透明度", {{L"透明度", 50}}, faded},
        {L"回転", {{L"X", 30}, {L"Y", -45}, {L"Z", 720}}, turned},
    };
    for (const Case& c : cases) {
        auto effect = make(c.name, c.values);
        auto object = std::make_shared<Edit::Object>(0, 0, 10);
        object->effects = {effect};
        Render::RenderObjectContext context;
        context.bindObject(object);
        ImagePointer image = FrameFixture::image(1, 1, {{1, 1, 1, 1}});
        Media::ResourceBuffer* raw = image.get();
        image = effect->filterVideo(context, std::move(image));
        EXPECT_EQ(image.get(), raw) << "the image passes unchanged";
        // The second pass shows that the fade multiplies what is already there: 0.5 * 0.5 = 0.25,
        // where plain setting would leave 0.5.
        if (c.expected.alpha != 1.0f) // the fade is applied twice
            image = effect->filterVideo(context, std::move(image));
        const OutputView& v = context.view;
        const std::string what = System::toUtf8(c.name);
        EXPECT_FLOAT_EQ(v.positionX, c.expected.positionX) << what;
        EXPECT_FLOAT_EQ(v.positionY, c.expected.positionY) << what;
        EXPECT_FLOAT_EQ(v.positionZ, c.expected.positionZ) << what;
        EXPECT_FLOAT_EQ(v.scaleX, c.expected.scaleX) << what;
        EXPECT_FLOAT_EQ(v.scaleY, c.expected.scaleY) << what;
        EXPECT_FLOAT_EQ(v.scaleZ, c.expected.scaleZ) << what;
        EXPECT_FLOAT_EQ(v.rotationX, c.expected.rotationX) << what;
        EXPECT_FLOAT_EQ(v.rotationY, c.expected.rotationY) << what;
        EXPECT_FLOAT_EQ(v.rotationZ, c.expected.rotationZ) << what;
        EXPECT_FLOAT_EQ(v.alpha, c.expected.alpha) << what;
    }
}

// Unmoved, the 2 x 1 image is centred and covers pixels 1 and 2 of the four. Moving it by -1 puts
// it on pixels 0 and 1.
TEST_F(Transform, TransformedObjectsAreDrawnWhereTheViewPutsThem)
{
    const Pixel a = {0.5f, 0.1f, 0.1f, 1}, b = {0.1f, 0.1f, 0.5f, 1}, back = {0, 0, 0, 0};
    const Pixel o = {0, 0, 0, 0};
    // A 2 x 1 image of a and b in a 4 x 1 frame.
    expectPixels({a, b, o, o}, draw({make(L"座標", {{L"X", -1}})}, 2, 1, {a, b}, 4, 1, back), "moved");
    // A half turn about the centre keeps the covered pixels and swaps the two colours.
    expectPixels({o, b, a, o}, draw({make(L"回転", {{L"Z", 180}})}, 2, 1, {a, b}, 4, 1, back), "turned");
    // At double width each texel covers two whole pixels; the sharp change from a to b relies on
    // the point sampling set in the drawing helper.
    expectPixels({a, a, b, b}, draw({make(L"拡大率", {{L"X", 200}})}, 2, 1, {a, b}, 4, 1, back), "widened");
    const Pixel d = {0.2f, 0.6f, 0.7f, 0.8f};
    // The backdrop is coloured and partly transparent, so the fade is checked against real
    // blending and not just against a scaled colour. Pixels 0 and 3 lie outside the image and must
    // keep the backdrop.
    const Pixel half = BlendReference::composite(0, a, 0.5f, d);
    const Pixel halfB = BlendReference::composite(0, b, 0.5f, d);
    expectPixels({d, half, halfB, d}, draw({make(L"透明度", {{L"透明度", 50}})}, 2, 1, {a, b}, 4, 1, d), "faded");
}

TEST_F(Transform, ExpansionAddsTransparentOrRepeatedMargins)
{
    const Pixel a = {0.5f, 0.1f, 0.1f, 1}, b = {0.1f, 0.1f, 0.5f, 1}, o = {0, 0, 0, 0};
    // The fill switch is set on the concrete class, as the helper that makes effects only sets
    // number items. Only the image leaves the lambda; object and context end with it.
    auto run = [&](std::vector<std::pair<const wchar_t*, double>> values, bool fill) {
        auto effect = make(L"領域拡張", std::move(values));
        dynamic_cast<BasicExpand&>(*effect).fill.value = fill;
        auto object = std::make_shared<Edit::Object>(0, 0, 10);
        object->effects = {effect};
        Render::RenderObjectContext context;
        context.bindObject(object);
        return effect->filterVideo(context, FrameFixture::image(2, 1, {a, b}));
    };
    // The right margin of 0.4 adds no column, so the width is 2 + 1 = 3 and the height 1 + 1 = 2.
    // Pixels are listed row by row: an empty top row, then the left margin and the image.
    auto grown = run({{L"上", 1}, {L"左", 1}, {L"右", 0.4}}, false);
    ASSERT_EQ(grown->width, 3u);
    ASSERT_EQ(grown->height, 2u);
    expectPixels({o, o, o, o, a, b}, FrameFixture::read(*grown), "transparent");
    // The margins repeat the nearest edge pixel: b fills the new right column, and the widened row
    // is repeated in both rows below.
    auto filled = run({{L"下", 2}, {L"右", 1}}, true);
    ASSERT_EQ(filled->width, 3u);
    ASSERT_EQ(filled->height, 3u);
    expectPixels({a, b, b, a, b, b, a, b, b}, FrameFixture::read(*filled), "repeated");

    // When the only margin comes to less than a whole pixel, nothing grows and the same image
    // object has to come back, not a copy.
    auto source = FrameFixture::image(2, 1, {a, b});
    Media::ResourceBuffer* raw = source.get();
    auto effect = make(L"領域拡張", {{L"上", 0.4}});
    auto object = std::make_shared<Edit::Object>(0, 0, 10);
    object->effects = {effect};
    Render::RenderObjectContext context;
    context.bindObject(object);
    EXPECT_EQ(effect->filterVideo(context, std::move(source)).get(), raw);
}

} // namespace
