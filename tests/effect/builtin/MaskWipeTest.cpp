// "マスク" and "ワイプ" on the software device. The mask is checked at every
// pixel against the placed, turned and scaled mask sampled on the CPU; the
// wipe's progress and inversion against the object's times, its mask
// against the transition list's own. Samples are filtered on the GPU with
// a few bits of sub-texel precision, so pixels agree within 1e-2; pure
// multiplications within 3e-3.
#include "FilterFixture.h"
#include "CachedMask.h"
#include "ResourceFilterFixture.h"
#include "SampleReference.h"

#include "edit/Scene.h"
#include "effect/builtin/MaskFilters.h"
#include "resource/TransitionList.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float SampledTolerance = 1e-2f;
constexpr float Tolerance = 3e-3f;
constexpr double Pi = 3.141592653589793;

// An opaque grey mask whose luma rises across and down.
Image greyMask(int w, int h)
{
    Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float g = 0.2f + 0.6f * float(x + y) / float(w + h - 2);
            image.p.push_back({g, g, g, 1.0f});
        }
    return image;
}

struct MaskCase {
    float x = 0, y = 0, angle = 0, size = 8, aspect = 0;
    int blur = 0;
    bool invert = false, fit = false;
};

// The filter's formula: the mask drawn at (mw, mh) about the point (X, Y)
// from the image centre, turned by the angle; its luma multiplies the image.
Image cpuMask(const Image& source, Image mask, const MaskCase& c)
{
    const int side = int(std::lround(c.size));
    const double a = c.aspect * 0.01;
    std::vector<float> alpha(source.p.size(), 0.0f);
    if (side < 1 || (!c.fit && (a <= -1 || a >= 1)))
        return scaled(source, std::vector<float>(source.p.size(), c.invert ? 1.0f : 0.0f));
    const float k = float(side) / float(std::max(mask.w, mask.h));
    if (c.blur > 0)
        mask = cpuBlur(mask, c.blur, 0, 0);
    float mw = float(source.w), mh = float(source.h);
    if (!c.fit) {
        mw = float(mask.w) * k;
        mh = float(mask.h) * k;
        if (a > 0)
            mw *= float(1 - a);
        else if (a < 0)
            mh *= float(1 + a);
    }
    const float s = float(std::sin(c.angle * Pi / 180)), co = float(std::cos(c.angle * Pi / 180));
    for (int py = 0; py < source.h; ++py)
        for (int px = 0; px < source.w; ++px) {
            const float qx = float(px) + 0.5f - 0.5f * float(source.w) - c.x;
            const float qy = float(py) + 0.5f - 0.5f * float(source.h) - c.y;
            const float u = qx * co + qy * s, v = -qx * s + qy * co;
            const Pixel m = sampleLinear(mask, u / mw + 0.5f, v / mh + 0.5f);
            const float luma = 0.299f * m[0] + 0.587f * m[1] + 0.114f * m[2];
            alpha[size_t(py * source.w + px)] = c.invert ? 1 - luma : luma;
        }
    return scaled(source, alpha);
}

class MaskFilters : public Filters {
protected:
    ImagePointer runWithMask(const std::shared_ptr<MaskFilter>& effect, const Image& mask, ImagePointer image)
    {
        return masks.run(effect, effect->mask, mask, std::move(image));
    }

    CachedMask masks;
};

TEST_F(MaskFilters, PlacesTurnsAndScalesTheMask)
{
    const MaskCase cases[] = {
        {},                                                // the mask at its own size, centred
        {2, -1, 0, 8},                                     // moved
        {0, 0, 30, 12},                                    // turned and enlarged
        {0, 0, 0, 8, 50},                                  // narrowed
        {0, 0, 0, 8, -40},                                 // flattened
        {1, 1, -75, 10, 20, 0, true},                      // inverted
        {0, 0, 0, 8, 90, 0, false, true},                  // fitted: the whole image, the ratio ignored
        {0, 0, 0, 8, 0, 2},                                // blurred: the mask grows
        {0, 0, 0, 0, 0, 0, false},                         // no size: nothing kept
        {0, 0, 0, 0, 0, 0, true},                          // no size, inverted: everything kept
        {0, 0, 0, 8, 100},                                 // no width
        {0, 0, 0, 4000, 0, 1000},                          // the maxima
    };
    const Image source = ramps(14, 10);
    const Image mask = greyMask(8, 6);
    for (const MaskCase& c : cases) {
        const std::string what = "x " + std::to_string(c.x) + " angle " + std::to_string(c.angle) + " size " +
                                 std::to_string(c.size) + " aspect " + std::to_string(c.aspect) + " blur " +
                                 std::to_string(c.blur);
        auto effect = make<MaskFilter>();
        effect->x.setValueAt(c.x, 0);
        effect->y.setValueAt(c.y, 0);
        effect->angle.setValueAt(c.angle, 0);
        effect->size.setValueAt(c.size, 0);
        effect->aspect.setValueAt(c.aspect, 0);
        effect->blur.setValueAt(c.blur, 0);
        effect->invert.value = c.invert;
        effect->fitImage.value = c.fit;
        auto result = runWithMask(effect, mask, upload(source));
        ASSERT_TRUE(result) << what;
        expectImage(cpuMask(source, mask, c), *result, what, SampledTolerance);
    }
}

TEST_F(MaskFilters, WithoutAMaskTheImageStays)
{
    auto effect = make<MaskFilter>();
    effect->mask.figure = -1;
    effect->mask.scene = -1;
    effect->mask.path.clear();
    const Image source = picture(6, 4);
    expectImage(source, *run(effect, upload(source)), "no mask", Tolerance);
    // A new mask shows the figure "円".
    EXPECT_EQ(make<MaskFilter>()->mask.figure, 1);
    expectExtremesRender(make<MaskFilter>(), "mask");
}

class WipeFilters : public ResourceFilters {
protected:
    std::shared_ptr<WipeFilter> wipe() { return make<WipeFilter>(); }
};

TEST_F(WipeFilters, WipesInAndOutWithTheChosenMask)
{
    // An object of frames 0 to 19 at 10 frames a second: 1.9 seconds long.
    struct Case {
        float in, out;
        int frame;
        bool invertIn, invertOut;
        int kind;
        double progress; // before inversion; 1: untouched
        bool inverted;
    } cases[] = {
        {0.5f, 0.5f, 2, false, false, 0, 0.4, false},   // wiping in
        {0.5f, 0.5f, 17, false, false, 0, 0.4, false},  // wiping out
        {0.5f, 0.5f, 10, false, false, 0, 1.0, false},  // between: untouched
        {0.5f, 0.5f, 2, true, false, 1, 0.4, true},     // wiping in inverted
        {0.5f, 0.5f, 18, false, true, 2, 0.2, true},    // wiping out inverted
        {2.0f, 2.0f, 8, false, false, 3, 0.4, false},   // longer than the object: the smaller progress
        {0, 0, 0, false, false, 0, 1.0, false},         // no wipe
        {10, 10, 0, false, false, 0, 0.0, false},       // the maxima: fully wiped at the start
        {0.5f, 0.5f, 2, false, false, 1000, 1.0, false}, // a kind past the list: untouched
    };
    const Image source = ramps(12, 8);
    const Resource::TransitionList& list = services->resources().transitions;
    ASSERT_GT(list.size(), 3u);
    for (const Case& c : cases) {
        const std::string what = "frame " + std::to_string(c.frame) + " in " + std::to_string(c.in) + " kind " +
                                 std::to_string(c.kind);
        auto effect = wipe();
        ASSERT_TRUE(effect);
        effect->wipeIn.setValueAt(c.in, 0);
        effect->wipeOut.setValueAt(c.out, 0);
        effect->invertIn.value = c.invertIn;
        effect->invertOut.value = c.invertOut;
        effect->kind.value = c.kind;
        auto result = runAt(effect, c.frame, upload(source));
        ASSERT_TRUE(result) << what;
        if (c.progress >= 1.0) {
            expectImage(source, *result, what, Tolerance);
            continue;
        }
        const double p = c.inverted ? 1.0 - c.progress : c.progress;
        auto mask = list[size_t(c.kind)].createMaskImage(12, 8, float(p), 2, true);
        ASSERT_TRUE(mask) << what;
        const auto pixels = FrameFixture::read(*mask);
        std::vector<float> alpha;
        for (const auto& m : pixels)
            alpha.push_back(c.inverted ? 1 - m[3] : m[3]);
        expectImage(scaled(source, alpha), *result, what, Tolerance);
    }
}

TEST_F(WipeFilters, ExtremesRender)
{
    auto effect = wipe();
    ImagePointer empty = std::make_unique<Media::ResourceBuffer>(0, 0);
    EXPECT_NO_THROW(runAt(effect, 0, std::move(empty)));
    const Image clear{6, 4, std::vector<Pixel>(24, Pixel{})};
    auto result = runAt(effect, 1, upload(clear));
    ASSERT_TRUE(result);
    for (const Pixel& p : FrameFixture::read(*result))
        ASSERT_NEAR(p[3], 0.0f, 1e-3f);
    // A new wipe: both times 0.5 s, softness 2, aspect kept, no inversion.
    EXPECT_DOUBLE_EQ(effect->wipeIn.getDefault(), 0.5);
    EXPECT_TRUE(effect->keepAspect.value);
}

} // namespace
