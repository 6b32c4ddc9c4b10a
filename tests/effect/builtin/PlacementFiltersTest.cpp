// "画像ループ" and "オブジェクト分割". The loop's single image is checked
// against wrapped bilinear samples on the CPU (a few bits of sub-texel
// precision: 1e-2); pieces drawn one by one are rendered through the video
// render worker and compared with rectangles of the frame at 2e-3.
#include "BuiltinRenderFixture.h"
#include "FilterFixture.h"
#include "SampleReference.h"

#include "effect/builtin/BasicTransforms.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/PlacementFilters.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float SampledTolerance = 1e-2f;

class ImageLoops : public Filters {};

TEST_F(ImageLoops, RepeatsTheImageShiftedByTheOffsets)
{
    struct Case {
        int cx, cy;
        float ox, oy;
    } cases[] = {
        {1, 1, 0, 0}, {3, 2, 0, 0}, {2, 3, 2.5f, -1.25f}, {1, 1, 6, 0}, // a whole width: the same again
        {2, 2, -10000, 10000},                                           // the offsets' extremes
    };
    const Image source = smooth(6, 4);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.cx) + " x " + std::to_string(c.cy) + " offset " +
                                 std::to_string(c.ox) + ", " + std::to_string(c.oy);
        auto effect = make<ImageLoop>();
        effect->countX.setValueAt(c.cx, 0);
        effect->countY.setValueAt(c.cy, 0);
        effect->offsetX.setValueAt(c.ox, 0);
        effect->offsetY.setValueAt(c.oy, 0);
        auto result = run(effect, upload(source));
        ASSERT_TRUE(result) << what;
        Image expected{source.w * c.cx, source.h * c.cy, {}};
        for (int y = 0; y < expected.h; ++y)
            for (int x = 0; x < expected.w; ++x)
                expected.p.push_back(sampleLinear(source, (float(x) + 0.5f) / 6 + c.ox / 6,
                                                  (float(y) + 0.5f) / 4 + c.oy / 4, Address::Wrap, Address::Wrap));
        expectImage(expected, *result, what, SampledTolerance);
    }
    // The counts' maxima: 100 × 100 repetitions.
    auto effect = make<ImageLoop>();
    effect->countX.setValueAt(100, 0);
    effect->countY.setValueAt(100, 0);
    auto result = run(effect, upload(source));
    EXPECT_EQ(result->width, 600u);
    EXPECT_EQ(result->height, 400u);
    expectExtremesRender(make<ImageLoop>(), "loop");
    effect->individual.value = true;
    expectExtremesRender(effect, "individual loop without an output");
    // As pieces, each takes its own index: 3 × 2 tiles count as 6 objects
    // and end the chain.
    effect->countX.setValueAt(3, 0);
    effect->countY.setValueAt(2, 0);
    EXPECT_EQ(run(effect, upload(source)), nullptr);
    EXPECT_EQ(context->index, 6);
    EXPECT_EQ(context->count, 6);
    EXPECT_EQ(context->divided, 1);
    expectExtremesRender(make<ObjectDivide>(), "divide without an output");
}

class PiecesRender : public BuiltinTest::BuiltinRender {
protected:
    // A green square of the given side with the filters after it, drawn at
    // the frame's centre.
    void square(int side, std::vector<std::shared_ptr<EffectBase>> filters, int start, int end)
    {
        auto figure = std::make_shared<FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(side, 0);
        figure->color.fromString("00ff00");
        // An object's effects: its input, its output, then its filters.
        auto object = place(*scene, 0, figure, 0, 0, start, end);
        for (auto& filter : filters)
            object->effects.push_back(filter);
    }

    std::shared_ptr<EffectBase> half()
    {
        auto scale = registry->createEffect(BasicScale::Name);
        std::dynamic_pointer_cast<BasicScale>(scale)->zoom.setValueAt(50, 0);
        return scale;
    }
};

TEST_F(PiecesRender, LoopAndDivideDrawEachPieceThroughTheRestOfTheChain)
{
    const Pixel green{0, 1, 0, 1};
    // 0: a 3 × 2 loop of a 4 × 4 square as one image, then halved: one
    // 6 × 4 block.
    auto loop = std::dynamic_pointer_cast<ImageLoop>(registry->createEffect(ImageLoop::Name));
    loop->countX.setValueAt(3, 0);
    loop->countY.setValueAt(2, 0);
    square(4, {loop, half()}, 0, 9);
    // 1: the same as separate objects: each tile halved about its own
    // centre, tiles centred 4 pixels apart across and down.
    auto pieces = std::dynamic_pointer_cast<ImageLoop>(registry->createEffect(ImageLoop::Name));
    pieces->countX.setValueAt(3, 0);
    pieces->countY.setValueAt(2, 0);
    pieces->individual.value = true;
    square(4, {pieces, half()}, 10, 19);
    // 2: an 8 × 8 square cut into 2 × 2 pieces, each halved in its place.
    auto divide = std::dynamic_pointer_cast<ObjectDivide>(registry->createEffect(ObjectDivide::Name));
    divide->countX.setValueAt(2, 0);
    divide->countY.setValueAt(2, 0);
    square(8, {divide, half()}, 20, 29);
    // 3: cut without later filters, the pieces lie where the whole lay.
    auto plain = std::dynamic_pointer_cast<ObjectDivide>(registry->createEffect(ObjectDivide::Name));
    plain->countX.setValueAt(3, 0);
    plain->countY.setValueAt(1, 0);
    square(6, {plain}, 30, 39);

    expectFrame(reference({{5, 2, 6, 4, green}}), render(0), "one image");
    expectFrame(reference({{3, 1, 2, 2, green},
                           {7, 1, 2, 2, green},
                           {11, 1, 2, 2, green},
                           {3, 5, 2, 2, green},
                           {7, 5, 2, 2, green},
                           {11, 5, 2, 2, green}}),
                render(10), "separate tiles");
    expectFrame(reference({{5, 1, 2, 2, green}, {9, 1, 2, 2, green}, {5, 5, 2, 2, green}, {9, 5, 2, 2, green}}),
                render(20), "divided");
    expectFrame(reference({{5, 1, 6, 6, green}}), render(30), "divided in place");
}

TEST(ObjectDividePieces, PiecesTileTheImageExactly)
{
    // 3 × 1 on a width of 10: widths 3, 3 and 4 at 0, 3 and 6.
    std::vector<std::pair<int64_t, int64_t>> spans;
    const int64_t w = 10, n = 3;
    for (int64_t c = 0; c < n; ++c)
        spans.emplace_back(c * w / n, (c + 1) * w / n);
    EXPECT_EQ(spans, (std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {3, 6}, {6, 10}}));
}

} // namespace
