// "クリッピング", "扇クリッピング" and "斜めクリッピング" on the software
// device. The soft masks are checked at every pixel, their edges included,
// against the mask formula on the CPU; the images hold half floats, so
// pixels agree within 3e-3.
#include "FilterFixture.h"

#include "effect/builtin/ClipFilters.h"
#include "resource/DrawingTestServices.h"
#include "resource/TransitionList.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 3e-3f;
constexpr float Radians = 0.017453292f;

// The clamp lets callers pass any distance ratio: everything before the ramp gives exactly 0,
// everything past it exactly 1. Inside, 0.25 gives 0.0625 * 2.5 = 0.15625.
float smoothStep01(float s)
{
    s = std::clamp(s, 0.0f, 1.0f);
    return s * s * (3 - 2 * s);
}

// The fan mask's alpha at every pixel centre, as the filter sets it up.
std::vector<float> cpuAngleMask(int w, int h, float start, float range, float cx, float cy, int blur, bool centred)
{
    // A centred range spreads to both sides of the start angle, and a negative one is centred on
    // the opposite direction. Start 10 with range -60 becomes 190, then 220; the sign flip below
    // turns that into start 160, range 60, which is centred on 190.
    if (centred) {
        if (range < 0)
            start += 180;
        start -= range * 0.5f;
    }
    // From here on the range is not negative, which the early returns and the edge formulas rely
    // on. Start 0 with range -90 becomes start -90 with range 90.
    if (range < 0) {
        start += range;
        range = -range;
    }
    std::vector<float> alpha(size_t(w * h), 1.0f);
    if (range <= 0)
        return alpha;
    if (range >= 360)
        return std::vector<float>(alpha.size(), 0.0f);
    // Unit normal of the edge at an angle. With y pointing down, angle 0 points left and angles
    // grow clockwise, so the edge at 0 lies on qy = 0 and the edge at 90 on qx = 0.
    auto dir = [](float degrees) { return std::pair{-std::sin(degrees * Radians), std::cos(degrees * Radians)}; };
    const auto [sx, sy] = dir(start);
    // The extra 180 turns the end normal round, so that both edge distances are negative inside a
    // narrow sector. Start 0 with range 90 gives the normals (0, 1) and (1, 0), which cuts the
    // upper left quadrant.
    const auto [ex, ey] = dir(start + range + 180);
    // Points from the tip away from the middle of the cut sector, so dL grows behind the tip.
    const auto [lx, ly] = dir((2 * start + range) * 0.5f - 90);
    // Half the width of the soft edge. The added 1 keeps a one pixel ramp at blur 0 and keeps the
    // divisions below away from zero.
    const float f = float(blur + 1) * 0.5f;
    const float a = std::max(90 - std::abs(range - 180), 0.0f) / 45;
    // Length of the fade behind the tip. The term a is 2 at range 180 and 0 up to 90 or from 270,
    // so at blur 1 the length is about 1.35 for range 90 and 3.5 for range 180. The sine is not
    // negative between 0 and 360, so g is never below f.
    const float g = (a + 0.5f * std::sin(range * 0.5f * Radians) + 1) * f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Offset of the pixel's centre, hence the 0.5, from the tip, which is itself measured
            // from the image centre.
            const float qx = float(x) + 0.5f - (float(w) * 0.5f + cx), qy = float(y) + 0.5f - (float(h) * 0.5f + cy);
            const float dS = qx * sx + qy * sy, dE = qx * ex + qy * ey, dL = qx * lx + qy * ly;
            float value;
            // Below 180 the cut part is the convex one, so its coverage is computed and subtracted
            // from 1. From 180 on the kept part is convex and is computed directly. Either way the
            // dL factor stops the soft edges from running on past the tip.
            if (range < 180)
                value = 1 - smoothStep01((f - std::max(dE, dS)) / (2 * f)) * smoothStep01((g - dL) / g);
            else
                value = smoothStep01((std::min(dE, dS) + f) / (2 * f)) * smoothStep01((dL + g) / g);
            alpha[size_t(y * w + x)] = value;
        }
    return alpha;
}

// Alpha of the line mask at every pixel centre. The distance d is positive on the side the angle
// points to, which is up at 0, and with band 0 that side is kept.
std::vector<float> cpuLineMask(int w, int h, float angle, int band, float cx, float cy, int blur)
{
    const float dx = std::sin(angle * Radians), dy = -std::cos(angle * Radians);
    const float length = float(blur + 1), range = float(band) * 0.5f;
    std::vector<float> alpha;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = (float(x) + 0.5f - (float(w) * 0.5f + cx)) * dx + (float(y) + 0.5f - (float(h) * 0.5f + cy)) * dy;
            // Without a band the ramp is centred on the line. With one it starts at the band's
            // border and the sign of the band picks the side: band 4 at blur 1 falls from 1 at the
            // middle to 0 at distance 2, while band -4 at blur 0 is 0 up to distance 2 and 1 from
            // 3 on.
            const float t = band == 0 ? (d + length * 0.5f) / length
                                      : (range - (range > 0 ? 1.0f : -1.0f) * std::abs(d)) / length;
            alpha.push_back(smoothStep01(t));
        }
    return alpha;
}

// Scales every channel and not alpha alone, as premultiplied colour needs.
Image masked(Image image, const std::vector<float>& alpha)
{
    for (size_t i = 0; i < image.p.size(); ++i)
        for (float& c : image.p[i])
            c *= alpha[i];
    return image;
}

class ClipFilters : public Filters {};

TEST_F(ClipFilters, RectangleCropsAndKeepsTheContentInPlace)
{
    // The expected shift is half of right minus left, and half of bottom minus top: cutting 3 on
    // the left gives -1.5. With moveCenter set it stays 0, even where the cuts are uneven.
    struct Case {
        int t, b, l, r;
        bool moveCenter;
        float shiftX, shiftY;
    } cases[] = {
        {0, 0, 3, 0, false, -1.5f, 0}, {1, 2, 0, 4, false, 2, 0.5f}, {2, 0, 1, 1, true, 0, 0},
        {0, 0, 0, 0, false, 0, 0},
    };
    const Image source = picture(10, 6);
    for (const Case& c : cases) {
        const std::string what = "t " + std::to_string(c.t) + " l " + std::to_string(c.l);
        auto effect = make<ClipFilter>();
        effect->top.setValueAt(c.t, 0);
        effect->bottom.setValueAt(c.b, 0);
        effect->left.setValueAt(c.l, 0);
        effect->right.setValueAt(c.r, 0);
        effect->moveCenter.value = c.moveCenter;
        auto result = run(effect, upload(source));
        Image expected{source.w - c.l - c.r, source.h - c.t - c.b, {}};
        for (int y = 0; y < expected.h; ++y)
            for (int x = 0; x < expected.w; ++x)
                expected.p.push_back(source.at(x + c.l, y + c.t));
        expectImage(expected, *result, what, Tolerance);
        EXPECT_FLOAT_EQ(context->view.centerX, c.shiftX) << what;
        EXPECT_FLOAT_EQ(context->view.centerY, c.shiftY) << what;
    }
    // Nothing left: no image, which is no error.
    auto effect = make<ClipFilter>();
    // 6 and 4 add up to exactly the source width of 10; the 4000 further down goes far beyond it.
    effect->left.setValueAt(6, 0);
    effect->right.setValueAt(4, 0);
    EXPECT_EQ(run(effect, upload(source)), nullptr);
    effect->left.setValueAt(4000, 0);
    EXPECT_EQ(run(effect, upload(source)), nullptr);
    expectExtremesRender(effect, "crop at its maximum");
}

TEST_F(ClipFilters, FanMatchesTheMaskFormula)
{
    // At blur 2000 the ramp is much wider than the 14 by 11 image, so every pixel ends up close to
    // one half.
    struct Case {
        float start, range, cx, cy;
        int blur;
        bool centred;
    } cases[] = {
        {0, 90, 0, 0, 1, false},    {-90, 90, 1, -2, 0, false}, {0, -90, 1, -2, 0, false}, // the same sector
        {30, 200, 0, 0, 3, false},  // the wide shader
        {45, 120, -3, 2, 2, true},  {10, -60, 0, 0, 1, true},
        {0, 360, 0, 0, 1, false},   // clears
        {20, 0, 0, 0, 1, false},    // untouched
        {0, 90, 0, 0, 2000, false}, // the item maximum
    };
    const Image source = ramps(14, 11);
    for (const Case& c : cases) {
        const std::string what = "start " + std::to_string(c.start) + " range " + std::to_string(c.range);
        auto effect = make<AngleClipFilter>();
        effect->startAngle.setValueAt(c.start, 0);
        effect->rangeAngle.setValueAt(c.range, 0);
        effect->centerX.setValueAt(c.cx, 0);
        effect->centerY.setValueAt(c.cy, 0);
        effect->blur.setValueAt(c.blur, 0);
        effect->centerOnStart.value = c.centred;
        auto result = run(effect, upload(source));
        const auto alpha = cpuAngleMask(source.w, source.h, c.start, c.range, c.cx, c.cy, c.blur, c.centred);
        expectImage(masked(source, alpha), *result, what, Tolerance);
    }
    // -90 from 0 and 90 from -90 cut the same sector.
    EXPECT_EQ(cpuAngleMask(8, 8, 0, -90, 0, 0, 1, false), cpuAngleMask(8, 8, -90, 90, 0, 0, 1, false));
    expectExtremesRender(make<AngleClipFilter>(), "fan");
}

TEST_F(ClipFilters, LineMatchesTheMaskFormula)
{
    struct Case {
        float angle;
        int band;
        float cx, cy;
        int blur;
    } cases[] = {
        {0, 0, 0, 0, 1},      // the defaults: the lower half goes, the edge 2 pixels wide
        {90, 0, 2, 0, 0},     {-30, 0, 1, -1, 3}, {0, 4, 0, 0, 1}, // a kept band
        {45, -4, 0, 1, 0},    // a cut band
        {0, 2000, 0, 0, 2000}, // the maxima
    };
    const Image source = ramps(12, 10);
    for (const Case& c : cases) {
        const std::string what = "angle " + std::to_string(c.angle) + " band " + std::to_string(c.band);
        auto effect = make<LineClipFilter>();
        effect->angle.setValueAt(c.angle, 0);
        effect->width.setValueAt(c.band, 0);
        effect->centerX.setValueAt(c.cx, 0);
        effect->centerY.setValueAt(c.cy, 0);
        effect->blur.setValueAt(c.blur, 0);
        auto result = run(effect, upload(source));
        expectImage(masked(source, cpuLineMask(source.w, source.h, c.angle, c.band, c.cx, c.cy, c.blur)), *result,
                    what, Tolerance);
    }
    // At the defaults the top row stays and the bottom row is gone.
    auto kept = download(*run(make<LineClipFilter>(), upload(source)));
    // The image is 10 high, so the centre of row 0 is 4.5 above the line and that of row 9 is 4.5
    // below it, both well outside the 2 pixel ramp.
    EXPECT_NEAR(kept.at(3, 0)[3], 1.0f, Tolerance);
    EXPECT_NEAR(kept.at(3, 9)[3], 0.0f, Tolerance);
    expectExtremesRender(make<LineClipFilter>(), "line");
}

TEST(ClipWipes, ClockAndLineWipesDrawWithTheRegisteredClips)
{
    ::Test::ensureGuiApplication();
    GpuTest::GpuServices::get();
    ::Test::DrawingServices services;
    const Resource::TransitionList& list = services.resources().transitions;
    // The hook is static, so it is set only while this registry is constructed. Left in place, it
    // would also fill registries made later, and CatalogueHook expects one without built-ins.
    Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
    EffectService registry;
    Effect::EffectService::setBuiltinRegistration(nullptr);
    ASSERT_TRUE(list.filters.angleClip);
    ASSERT_TRUE(list.filters.lineClip);

    const int w = 16, h = 12;
    const float p = 0.3f;
    const int soft = 2;
    // At progress 0.3 the range is -252 from 90, which leaves 108 degrees, or 30 percent of the
    // turn, running clockwise from straight up.
    std::vector<float> clock = cpuAngleMask(w, h, 90, (1 - p) * -360, 0, 0, soft, false);
    // The line moves with the progress: the centre offset is -3.2, so the part left of x = 4.8 is
    // kept, 30 percent of 16. The vertical wipe likewise keeps what lies above y = 3.6.
    std::vector<float> across = cpuLineMask(w, h, -90, 0, (p - 0.5f) * w, 0, soft);
    std::vector<float> down = cpuLineMask(w, h, 0, 0, 0, (p - 0.5f) * h, soft);
    int checked = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::vector<float>* expected = list[i].mode == Resource::TransitionList::Clock        ? &clock
                                             : list[i].mode == Resource::TransitionList::Horizontal ? &across
                                             : list[i].mode == Resource::TransitionList::Vertical   ? &down
                                                                                                    : nullptr;
        // Other modes have no CPU formula here, and entries without a shape are passed over.
        if (!expected || !list[i].shape)
            continue;
        auto mask = list[i].createMaskImage(w, h, p, soft, true);
        ASSERT_TRUE(mask);
        const auto pixels = FrameFixture::read(*mask);
        for (size_t k = 0; k < pixels.size(); ++k)
            ASSERT_NEAR(pixels[k][3], (*expected)[k], Tolerance) << "entry " << i << " pixel " << k;
        ++checked;
    }
    // Guards against a loop that skips entries and so passes without comparing them.
    EXPECT_EQ(checked, 3);
}

} // namespace
