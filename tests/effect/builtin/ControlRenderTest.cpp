// The control effects through the video render worker on the software
// device: group controls moving, scaling, turning and fading the layers
// they govern (nested groups add up), and the time control showing its
// layers at remapped frames. Frames are compared with CPU references at
// 2e-3 (half floats).
#include "BuiltinRenderFixture.h"

#include "resource/DrawingTestServices.h"

#include "effect/KnownMovements.h"
#include "effect/builtin/BasicInvert.h"
#include "effect/builtin/BasicTransforms.h"
#include "effect/builtin/ClipFilters.h"
#include "effect/builtin/DropShadowFilter.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/GroupControl.h"
#include "effect/builtin/TimeControl.h"

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

class ControlRender : public BuiltinTest::BuiltinRender {
protected:
    // A control object of a layer-range control and any further effects,
    // flagged as the edit commands flag it.
    Edit::ObjectPtr control(int layer, std::vector<std::shared_ptr<Effect::EffectBase>> effects, int start = 0,
                            int end = 99)
    {
        auto object = scene->createObject(layer, start, end);
        object->effects = std::move(effects);
        object->hasLayerRange = true;
        scene->updateLayers();
        return object;
    }

    std::shared_ptr<Effect::GroupControl> group(int range, double x, double zoom = 100, double angle = 0)
    {
        auto made = std::dynamic_pointer_cast<Effect::GroupControl>(registry->createEffect(L"グループ制御"));
        made->layerRange.value = range;
        made->x.setValueAt(x, 0);
        made->zoom.setValueAt(zoom, 0);
        made->rotationZ.setValueAt(angle, 0);
        return made;
    }
};

} // namespace

TEST_F(ControlRender, GroupControlsMoveScaleTurnAndFadeTheirLayers)
{
    const Pixel green{0, 1, 0, 1};
    struct Case {
        const char* what;
        std::vector<Patch> expected;
    };
    // Each case lives on its own ten frames.
    auto at = [](int index) { return index * 10; };

    // 0: a group moving all layers below it by 2 pixels.
    control(0, {group(0, 2)}, at(0), at(0) + 9);
    place(*scene, 3, square(4, "00ff00"), 0, 0, at(0), at(0) + 9);
    // 1: nested groups add their moves; the inner one governs one layer,
    // so the figure on layer 5 is moved by the outer group only.
    control(0, {group(0, 2)}, at(1), at(1) + 9);
    control(1, {group(1, 2)}, at(1), at(1) + 9);
    place(*scene, 2, square(2, "00ff00"), -4, 0, at(1), at(1) + 9);
    place(*scene, 5, square(2, "00ff00"), -4, -2, at(1), at(1) + 9);
    // 2: 50 % about the frame's centre halves the figure and its offset.
    control(0, {group(0, 0, 50)}, at(2), at(2) + 9);
    place(*scene, 3, square(8, "00ff00"), 4, 0, at(2), at(2) + 9);
    // 3: a quarter turn stands a 4 × 2 figure upright.
    auto wide = square(4, "00ff00");
    wide->aspect.setValueAt(-50, 0);
    control(0, {group(0, 0, 100, 90)}, at(3), at(3) + 9);
    place(*scene, 3, wide, 0, 0, at(3), at(3) + 9);
    // 4: the group object's own filters apply to its members: half faded.
    auto fade = registry->createEffect(L"透明度");
    dynamic_cast<Effect::BasicAlpha&>(*fade).transparency.setValueAt(50, 0);
    control(0, {group(0, 0), fade}, at(4), at(4) + 9);
    place(*scene, 3, square(4, "00ff00"), 0, 0, at(4), at(4) + 9);

    const Case cases[] = {
        {"moved", {{8, 2, 4, 4, green}}},
        {"nested", {{7, 3, 2, 2, green}, {5, 1, 2, 2, green}}},
        {"scaled", {{8, 2, 4, 4, green}}},
        {"turned", {{7, 2, 2, 4, green}}},
        {"faded", {{6, 2, 4, 4, {0, 0.5f, 0, 1}}}},
    };
    for (int i = 0; i < int(std::size(cases)); ++i)
        expectFrame(reference(cases[i].expected), render(at(i)), cases[i].what);
}

TEST_F(ControlRender, TimeControlShowsItsLayersAtRemappedFrames)
{
    // Layer 1 shows red on frames 0-9 and green on 10-19; the time control
    // spans frames 0-19 (len 19).
    place(*scene, 1, square(4, "ff0000"), 0, 0, 0, 9);
    place(*scene, 1, square(4, "00ff00"), 0, 0, 10, 19);
    // Layer 2, past the control's one layer, keeps the real frame.
    place(*scene, 2, square(2, "0000ff"), 6, 0, 0, 9);
    place(*scene, 2, square(2, "ffffff"), 6, 0, 10, 19);
    auto time = std::dynamic_pointer_cast<Effect::TimeControl>(registry->createEffect(L"時間制御(オブジェクト)"));
    time->layerRange.value = 1;
    control(0, {time}, 0, 19);

    const Pixel red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    struct Case {
        const char* what;
        double from, to; // "位置" at the control's start and end
        bool still;
        int repeat, drop, frame;
        Pixel shown;
    } cases[] = {
        {"default", 0, 100, false, 1, 1, 5, red},
        {"default", 0, 100, false, 1, 1, 15, green},
        {"reverse", 100, 0, false, 1, 1, 5, green},  // t = 14
        {"reverse", 100, 0, false, 1, 1, 15, red},   // t = 4
        {"still", 50, 50, true, 1, 1, 15, red},      // t = 9.5
        {"repeat", 0, 100, false, 2, 1, 6, green},   // e = 12
        {"repeat", 0, 100, false, 2, 1, 12, red},    // e = 4
        {"drop", 0, 100, false, 1, 3, 11, red},      // held 9
        {"drop", 0, 100, false, 1, 3, 12, green},    // held 12
    };
    for (const Case& c : cases) {
        if (c.still)
            time->position.setMovement(Effect::KnownMovements::noMove);
        else
            time->position.setMovement(Effect::KnownMovements::linearSpeed);
        time->position.adjustValueCount(2);
        time->position.setValueAt(c.from, 0);
        time->position.setValueAt(c.to, 1);
        time->repeat.value = c.repeat;
        time->frameDrop.value = c.drop;
        const Pixel real = c.frame < 10 ? blue : white;
        expectFrame(reference({{6, 2, 4, 4, c.shown}, {13, 3, 2, 2, real}}), render(c.frame), c.what);
    }
}

// The frame a time control shows for each frame of its span (start 100,
// end 199: len 99).
TEST_F(ControlRender, TimeControlRemapsSlowFastReverseStillRepeatAndDrop)
{
    auto time = std::dynamic_pointer_cast<Effect::TimeControl>(registry->createEffect(L"時間制御(オブジェクト)"));
    auto object = control(0, {time}, 100, 199);
    Render::RenderObjectContext context;
    context.scene = scene.get();
    struct Case {
        const char* what;
        double from, to;
        int repeat, drop, frame;
        double expected;
    } cases[] = {
        {"identity", 0, 100, 1, 1, 130, 130},   {"slow", 0, 50, 1, 1, 150, 125},
        {"reverse", 100, 0, 1, 1, 130, 169},    {"still", 50, 50, 1, 1, 170, 149.5},
        {"repeat", 0, 100, 2, 1, 160, 120},     {"drop", 0, 100, 1, 3, 105, 103},
        {"start", 0, 100, 1, 1, 100, 100},
    };
    for (const Case& c : cases) {
        time->position.setMovement(Effect::KnownMovements::linearSpeed);
        time->position.adjustValueCount(2);
        time->position.setValueAt(c.from, 0);
        time->position.setValueAt(c.to, 1);
        time->repeat.value = c.repeat;
        time->frameDrop.value = c.drop;
        context.frame = c.frame;
        context.time = c.frame;
        context.bindObject(object);
        EXPECT_NEAR(time->remap(context, c.frame, c.drop), c.expected, 1e-6) << c.what;
    }
}

// A filter object runs its filters over the frame drawn by the layers above
// it: mirrored, unchanged without filters, and cleared to the background
// (with a warning) when a filter changes the frame's size. Layers below it
// are drawn over the result.
TEST_F(ControlRender, FilterObjectFiltersTheFrameAboveIt)
{
    const Pixel green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    auto at = [](int index) { return index * 10; };
    auto filterObject = [&](int index, std::vector<std::shared_ptr<Effect::EffectBase>> filters) {
        filters.insert(filters.begin(), registry->createEffect(L"フィルタオブジェクト"));
        auto object = scene->createObject(1, at(index), at(index) + 9);
        object->effects = std::move(filters);
        scene->updateLayers();
    };
    auto mirror = [&] {
        auto made = std::dynamic_pointer_cast<Effect::BasicInvert>(registry->createEffect(L"反転"));
        made->flipHorizontal.value = 1;
        return made;
    };
    for (int i = 0; i < 3; ++i) {
        place(*scene, 0, square(2, "00ff00"), -5, 0, at(i), at(i) + 9); // pixels 2..3 × 3..4
        place(*scene, 2, square(2, "0000ff"), 0, 0, at(i), at(i) + 9);  // pixels 7..8 × 3..4
    }
    filterObject(0, {mirror()});
    filterObject(1, {});
    filterObject(2, {registry->createEffect(L"枠線")});

    expectFrame(reference({{12, 3, 2, 2, green}, {7, 3, 2, 2, blue}}), render(at(0)), "mirrored");
    expectFrame(reference({{2, 3, 2, 2, green}, {7, 3, 2, 2, blue}}), render(at(1)), "no filters");
    expectFrame(reference({{7, 3, 2, 2, blue}}), render(at(2)), "resized: cleared");
}

// "クリッピング" on a filter object keeps the frame's size and paints the
// cut strips in the scene's background colour; sides that meet or cross
// paint the whole frame.
TEST_F(ControlRender, ClippingOnAFilterObjectPaintsTheCutStripsInTheBackground)
{
    const Pixel red{1, 0, 0, 1}, white{1, 1, 1, 1};
    scene->background = {1, 0, 0, 1};
    struct Case {
        int top, bottom, left, right;
        const char* what;
    };
    const Case cases[] = {
        {1, 2, 3, 2, "four strips"},
        {0, 0, 0, 0, "nothing cut"},
        {0, 0, 9, 7, "left and right meet"},
    };
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        const int start = i * 10;
        place(*scene, 0, square(W, "ffffff"), 0, 0, start, start + 9); // the whole frame
        auto clip = std::dynamic_pointer_cast<Effect::ClipFilter>(registry->createEffect(Effect::ClipFilter::Name));
        ASSERT_NE(clip, nullptr);
        clip->top.setValueAt(c.top, 0);
        clip->bottom.setValueAt(c.bottom, 0);
        clip->left.setValueAt(c.left, 0);
        clip->right.setValueAt(c.right, 0);
        auto object = scene->createObject(1, start, start + 9);
        object->effects = {registry->createEffect(L"フィルタオブジェクト"), clip};
        scene->updateLayers();

        std::vector<Pixel> expected(size_t(W * H), white);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x < c.left || x >= W - c.right || y < c.top || y >= H - c.bottom || c.left + c.right >= W)
                    expected[size_t(y * W + x)] = red;
        expectFrame(expected, render(start), c.what);
    }
}

// "ドロップシャドウ" drawn as a separate object puts the shadow under the
// object at its offset, exactly where the shadow composed into the
// object's own image lands.
TEST_F(ControlRender, ASeparateDropShadowIsDrawnUnderTheObjectWhereTheComposedOneLands)
{
    // The shadow's passes are shaders of the drawing-resource registry.
    ::Test::DrawingServices drawing;
    const Pixel white{1, 1, 1, 1}, blue{0, 0, 1, 1};
    for (const bool separate : {true, false}) {
        const int start = separate ? 0 : 10;
        const Edit::ObjectPtr object = place(*scene, 0, square(2, "ffffff"), 0, 0, start, start + 9);
        auto shadow =
            std::dynamic_pointer_cast<Effect::DropShadowFilter>(registry->createEffect(L"ドロップシャドウ"));
        ASSERT_NE(shadow, nullptr);
        shadow->x.setValueAt(3, 0);
        shadow->y.setValueAt(1, 0);
        shadow->density.setValueAt(100, 0);
        shadow->spread.setValueAt(0, 0);
        shadow->color.setRGB(0x0000ff);
        shadow->separate.value = separate;
        object->effects.push_back(shadow); // filters follow the input and its output
        // The square covers pixels 7..8 x 3..4; its shadow 10..11 x 4..5,
        // under the object where they overlap.
        expectFrame(reference({{10, 4, 2, 2, blue}, {7, 3, 2, 2, white}}), render(start),
                    separate ? "separate" : "composed");
    }
}
