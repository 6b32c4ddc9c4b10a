// The motion blur through the program's video render worker on the
// software device: a square moving one pixel per sample is rendered frame
// after frame, and its trail is checked against the CPU fold of the same
// samples (each a frame-sized image of the square at one moment) at 5e-3
// (half floats, folded repeatedly).
#include "ProgramRenderFixture.h"

#include "effect/KnownMovements.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/MotionBlurFilter.h"

#include <numbers>

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

constexpr float TrailTolerance = 5e-3f;

class MotionBlur : public BuiltinTest::ProgramRender {};

// The frame with a red 2 x 2 square whose centre is x pixels right of the
// frame's centre, on transparent black.
std::vector<Pixel> squareAt(double x)
{
    std::vector<Pixel> out(size_t(W * H), Pixel{});
    const int left = W / 2 + int(x) - 1;
    for (int py = H / 2 - 1; py <= H / 2; ++py)
        for (int px = left; px <= left + 1; ++px)
            if (px >= 0 && px < W)
                out[size_t(py * W + px)] = {1, 0, 0, 1};
    return out;
}

} // namespace

TEST_F(MotionBlur, TrailIsTheFoldOfTheSamplesSinceThePreviousFrame)
{
    // From x = -8 at frame 0 to x = 8 at frame 4: four pixels a frame, one
    // pixel per sample at four samples a frame.
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2; // "四角形"
    figure->size.setValueAt(2, 0);
    figure->color.fromString("ff0000");
    auto object = place(*scene, 0, figure, 0, 0, 0, 4);
    auto& drawing = dynamic_cast<Effect::BasicOutput&>(*object->effects[1]);
    drawing.x.setMovement(Effect::findMovementByName(L"直線移動"));
    drawing.x.adjustValueCount(2);
    drawing.x.setValueAt(-8, 0);
    drawing.x.setValueAt(8, 1);
    auto blur = std::dynamic_pointer_cast<Effect::MotionBlurFilter>(registry->createEffect(L"モーションブラー"));
    blur->resolution.setValueAt(4, 0);
    object->effects.push_back(blur);

    const int n = 4;
    std::vector<Pixel> trail(size_t(W * H), Pixel{});
    double last = 0;
    for (int frame = 0; frame <= 3; ++frame) {
        // The CPU fold of this frame's samples.
        float w = Effect::MotionBlurFilter::trailWeight(1.0, n, frame, 0, 4);
        int samples = n;
        double step = (frame - last) / n;
        if (frame == 0) {
            w = 0;
            samples = 1;
            step = 0;
        }
        last = frame;
        for (int k = samples - 1; k >= 0; --k) {
            const double t = std::clamp(frame - k * step, 0.0, 4.0);
            const auto sample = squareAt(-8 + 4 * t);
            for (size_t i = 0; i < trail.size(); ++i)
                for (size_t c = 0; c < 4; ++c)
                    trail[i][c] = sample[i][c] * (1 - w) + trail[i][c] * w;
        }
        const auto got = renderProgram(frame);
        ASSERT_EQ(trail.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Over the opaque black background.
            const Pixel want{trail[i][0], trail[i][1], trail[i][2], 1};
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(want[c], got[i][c], TrailTolerance)
                    << "frame " << frame << " pixel " << i % W << "," << i / W << " channel " << c;
        }
    }
}

// Away from the object's ends the persistence is e / (e + pi) for a trail
// of e samples; near its ends the trail is shorter.
TEST_F(MotionBlur, TrailWeightShortensNearTheObjectsEnds)
{
    struct Case {
        double interval;
        int n;
        double t;
        float expected;
    } cases[] = {
        {1, 10, 50, float(10 / (10 + std::numbers::pi))},
        {2.5, 4, 50, float(10 / (10 + std::numbers::pi))},
        {1, 10, 0, 0},
        {1, 10, 0.5, float(5 / (5 + std::numbers::pi))},
        {1, 10, 99.8, float(2 / (2 + std::numbers::pi))},
        {0, 10, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, Effect::MotionBlurFilter::trailWeight(c.interval, c.n, c.t, 0, 100), 1e-6f)
            << c.interval << " " << c.n << " " << c.t;
}

// On a filter object the samples are the whole picture of the layers above
// it at each moment (background included), and the trail replaces the
// frame.
TEST_F(MotionBlur, OnAFilterObjectTheTrailFoldsWholePictures)
{
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2; // "四角形"
    figure->size.setValueAt(2, 0);
    figure->color.fromString("ff0000");
    auto object = place(*scene, 0, figure, 0, 0, 0, 4);
    auto& drawing = dynamic_cast<Effect::BasicOutput&>(*object->effects[1]);
    drawing.x.setMovement(Effect::findMovementByName(L"直線移動"));
    drawing.x.adjustValueCount(2);
    drawing.x.setValueAt(-8, 0);
    drawing.x.setValueAt(8, 1);
    auto blur = std::dynamic_pointer_cast<Effect::MotionBlurFilter>(registry->createEffect(L"モーションブラー"));
    blur->resolution.setValueAt(4, 0);
    auto filter = scene->createObject(1, 0, 4);
    filter->effects = {registry->createEffect(L"フィルタオブジェクト"), blur};
    scene->updateLayers();

    const int n = 4;
    std::vector<Pixel> trail(size_t(W * H), Pixel{});
    double last = 0;
    for (int frame = 0; frame <= 2; ++frame) {
        float w = Effect::MotionBlurFilter::trailWeight(1.0, n, frame, 0, 4);
        int samples = n;
        double step = (frame - last) / n;
        if (frame == 0) {
            w = 0;
            samples = 1;
            step = 0;
        }
        last = frame;
        for (int k = samples - 1; k >= 0; --k) {
            const double t = std::clamp(frame - k * step, 0.0, 4.0);
            auto sample = squareAt(-8 + 4 * t);
            for (Pixel& p : sample)
                p[3] = 1; // over the opaque black background
            for (size_t i = 0; i < trail.size(); ++i)
                for (size_t c = 0; c < 4; ++c)
                    trail[i][c] = sample[i][c] * (1 - w) + trail[i][c] * w;
        }
        const auto got = renderProgram(frame);
        ASSERT_EQ(trail.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(trail[i][c], got[i][c], TrailTolerance)
                    << "frame " << frame << " pixel " << i % W << "," << i / W << " channel " << c;
    }
}

// "間隔" 0 switches the blur off: the object is drawn sharp where it is.
TEST_F(MotionBlur, IntervalZeroLeavesTheObjectSharp)
{
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2; // "四角形"
    figure->size.setValueAt(2, 0);
    figure->color.fromString("ff0000");
    auto object = place(*scene, 0, figure, 2, 0, 0, 4);
    auto blur = std::dynamic_pointer_cast<Effect::MotionBlurFilter>(registry->createEffect(L"モーションブラー"));
    blur->interval.setValueAt(0, 0);
    object->effects.push_back(blur);
    renderProgram(0);
    expectFrame(reference({{9, 3, 2, 2, {1, 0, 0, 1}}}), renderProgram(1), "sharp");
}
