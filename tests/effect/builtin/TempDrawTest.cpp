// "オフスクリーン描画" through the video render worker on the software
// device: the object is drawn moved and scaled into a frame-sized image, the
// filters after it work on that image, and the output pastes it unmoved.
// Frames are compared with rectangles at 2e-3.
#include "BuiltinRenderFixture.h"

#include "effect/builtin/BasicInvert.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/TempDraw.h"

using namespace Effect;

namespace {

using FrameFixture::Pixel;

class TempDrawRender : public BuiltinTest::BuiltinRender {
protected:
    // A green 4 × 4 square drawn 4 pixels right of the centre at 50 %, with
    // the filters after it.
    void square(std::vector<std::shared_ptr<EffectBase>> filters, int start, int end)
    {
        auto figure = std::make_shared<FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(4, 0);
        figure->color.fromString("00ff00");
        auto object = place(*scene, 0, figure, 4, 0, start, end);
        dynamic_cast<EffectItemNumber&>(*object->effects[1]->findItem(L"拡大率")).setValueAt(50, 0);
        for (auto& filter : filters)
            object->effects.push_back(filter);
    }

    std::shared_ptr<EffectBase> mirror()
    {
        auto invert = std::dynamic_pointer_cast<BasicInvert>(registry->createEffect(BasicInvert::Name));
        invert->flipHorizontal.value = true;
        return invert;
    }
};

TEST_F(TempDrawRender, LaterFiltersSeeTheObjectAsDrawnInTheFrame)
{
    const Pixel green{0, 1, 0, 1};
    // 0: drawn off screen, then nothing: where the output would draw it.
    square({registry->createEffect(TempDraw::Name)}, 0, 9);
    // 1: mirrored before: the object turns about its own centre.
    square({mirror()}, 10, 19);
    // 2: mirrored after drawing off screen: the whole frame turns, and the
    // object lands left of the centre.
    square({registry->createEffect(TempDraw::Name), mirror()}, 20, 29);
    // 3: a second off-screen drawing passes its input on.
    square({registry->createEffect(TempDraw::Name), registry->createEffect(TempDraw::Name), mirror()}, 30, 39);

    expectFrame(reference({{11, 3, 2, 2, green}}), render(0), "off screen");
    expectFrame(reference({{11, 3, 2, 2, green}}), render(10), "mirrored object");
    expectFrame(reference({{3, 3, 2, 2, green}}), render(20), "mirrored frame");
    expectFrame(reference({{3, 3, 2, 2, green}}), render(30), "twice");
}

TEST_F(TempDrawRender, WithoutAFrameTheImageGoesOn)
{
    auto effect = registry->createEffect(TempDraw::Name);
    Render::RenderObjectContext context;
    auto image = FrameFixture::image(2, 2, std::vector<Pixel>(4, Pixel{1, 0, 0, 1}));
    auto* raw = image.get();
    EXPECT_EQ(effect->filterVideo(context, std::move(image)).get(), raw);
    EXPECT_EQ(effect->filterVideo(context, nullptr), nullptr);
}

} // namespace
