// The partial filter through the video render worker on the software
// device: its filters (here a mirror) act on the frame drawn above it and
// the result is written back inside its mask, outside it when inverted,
// everywhere without a mask, and nowhere for a mask of no size. Pixels well
// inside and well outside the mask's edge are compared with CPU references
// at 2e-3 (half floats); the edge itself is antialiased.
#include "BuiltinRenderFixture.h"

#include "effect/builtin/BasicInvert.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/PartEffect.h"

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

class PartialFilter : public BuiltinTest::BuiltinRender {
protected:
    std::shared_ptr<Effect::FigureLoad> square(double size, const char* color)
    {
        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(size, 0);
        figure->color.fromString(color);
        return figure;
    }
};

} // namespace

TEST_F(PartialFilter, MirrorsTheFrameInsideOutsideEverywhereOrNowhere)
{
    const Pixel red{1, 0, 0, 1}, green{0, 1, 0, 1};
    struct Case {
        const char* what;
        int figure; // "マスクの種類": 0 none, 2 square
        double size, aspect;
        bool invert;
        bool mirroredInside, mirroredOutside;
    } cases[] = {
        {"square mask", 2, 6, 0, false, true, false},
        {"square mask, inverted", 2, 6, 0, true, false, true},
        {"no mask", 0, 6, 0, false, true, true},
        {"no mask, inverted", 0, 6, 0, true, false, false},
        {"size 0", 2, 0, 0, false, false, false},
        {"size 0, inverted", 2, 0, 0, true, true, true},
        {"flattened away, inverted", 2, 6, -100, true, true, true},
    };
    int start = 0;
    std::vector<std::pair<const Case*, int>> placed;
    for (const Case& c : cases) {
        // Red on the left half, green on the right.
        place(*scene, 0, square(8, "ff0000"), -4, 0, start, start + 9);
        place(*scene, 1, square(8, "00ff00"), 4, 0, start, start + 9);
        auto part = std::dynamic_pointer_cast<Effect::PartEffect>(registry->createEffect(L"部分フィルタ"));
        part->mask.figure = c.figure;
        part->size.setValueAt(c.size, 0);
        part->aspect.setValueAt(c.aspect, 0);
        part->invert.value = c.invert ? 1 : 0;
        auto mirror = std::dynamic_pointer_cast<Effect::BasicInvert>(registry->createEffect(L"反転"));
        mirror->flipHorizontal.value = 1;
        auto object = scene->createObject(2, start, start + 9);
        object->effects = {part, mirror};
        scene->updateLayers();
        placed.push_back({&c, start});
        start += 10;
    }
    for (const auto& [c, frame] : placed) {
        const auto got = render(frame);
        ASSERT_EQ(size_t(W * H), got.size());
        auto expectPixel = [&, c = c](int px, int py, bool mirrored) {
            const bool left = px < W / 2;
            const Pixel& want = (left != mirrored) ? red : green;
            const Pixel& p = got[size_t(py * W + px)];
            for (size_t ch = 0; ch < 4; ++ch)
                ASSERT_NEAR(want[ch], p[ch], BuiltinTest::Tolerance) << c->what << " pixel " << px << "," << py;
        };
        // The 6 x 6 mask covers pixels 5..10 x 1..6.
        for (int py = 2; py <= 5; ++py)
            for (int px = 6; px <= 9; ++px)
                expectPixel(px, py, c->mirroredInside);
        for (int py = 0; py < H; ++py)
            for (int px : {0, 1, 2, 3, 12, 13, 14, 15})
                expectPixel(px, py, c->mirroredOutside);
    }
}

// A mask image of mid grey applies the filter at half strength: its
// luminance, not its alpha, weighs the filtered frame.
TEST_F(PartialFilter, GreyMaskImageMixesByLuminance)
{
    place(*scene, 0, square(8, "ff0000"), -4, 0);
    place(*scene, 1, square(8, "00ff00"), 4, 0);
    auto part = std::dynamic_pointer_cast<Effect::PartEffect>(registry->createEffect(L"部分フィルタ"));
    part->mask.fromString(System::toUtf8(writePng("grey.png", 4, 4, 128, 128, 128)));
    part->size.setValueAt(32, 0);
    auto mirror = std::dynamic_pointer_cast<Effect::BasicInvert>(registry->createEffect(L"反転"));
    mirror->flipHorizontal.value = 1;
    auto object = scene->createObject(2, 0, 99);
    object->effects = {part, mirror};
    scene->updateLayers();
    const float w = 128.0f / 255.0f;
    const Pixel mixed{1 - w, w, 0, 1}, mirroredMix{w, 1 - w, 0, 1};
    expectFrame(reference({{0, 0, 8, 8, mixed}, {8, 0, 8, 8, mirroredMix}}), render(0), "grey mask");
}
