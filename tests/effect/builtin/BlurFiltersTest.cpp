// "放射ブラー" and "方向ブラー" on the software device against CPU sums of
// the same samples. The pictures change smoothly, so a sample position cut
// one texel apart by float rounding moves a result by less than the
// tolerance of 3e-3 (half-float images hold about 1e-3).
#include "FilterFixture.h"

#include "effect/builtin/BlurDirectionFilter.h"
#include "effect/builtin/BlurFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 3e-3f;

Image cpuDirectional(const Image& in, float range, float angle, bool keep)
{
    if (range <= 0)
        return in;
    const float theta = angle * 0.017453292f;
    const float vx = -std::sin(theta) * range, vy = std::cos(theta) * range;
    const float w = float(in.w), h = float(in.h);
    const float outW = keep ? w : w + 2 * std::ceil(std::abs(vx)), outH = keep ? h : h + 2 * std::ceil(std::abs(vy));
    const int n = std::max(5, int(std::ceil(std::min(range, std::hypot(w, h)))));
    const float sx = vx / float(n), sy = vy / float(n), ox = (w - outW) * 0.5f, oy = (h - outH) * 0.5f;
    Image out{int(outW), int(outH), {}};
    for (int py = 0; py < out.h; ++py)
        for (int px = 0; px < out.w; ++px) {
            const float x0 = float(px) + 0.5f + ox, y0 = float(py) + 0.5f + oy;
            Pixel sum{};
            float weights = 0;
            auto add = [&](float x, float y, float weight) {
                const Pixel t = in.load(int(x), int(y));
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += weight * t[c];
                weights += weight;
            };
            for (int i = 0; i < n; ++i) {
                const float weight = 1.0f - float(i * i) / float(n * n);
                add(x0 + float(i) * sx, y0 + float(i) * sy, weight);
                if (i > 0)
                    add(x0 - float(i) * sx, y0 - float(i) * sy, weight);
            }
            for (float& c : sum)
                c /= weights;
            out.p.push_back(sum);
        }
    return out;
}

class BlurFilters : public Filters {};

TEST_F(BlurFilters, RadialBlurMatchesTheCpuSumAndMovesTheViewCentre)
{
    struct Case {
        float amount, x, y;
        bool keep;
    } cases[] = {
        {20, 0, 0, false},  {20, 6, 0, false}, // the right edge does not grow
        {35, -3, 4, false}, {50, 0, 0, true},  {80, 2, -2, false}, // the item maximum
        {0.5f, 0, 0, false},
    };
    const Image source = smooth(12, 10);
    for (const Case& c : cases) {
        const std::string what = "amount " + std::to_string(c.amount) + " x " + std::to_string(c.x);
        auto effect = make<BlurFilter>();
        effect->range.setValueAt(c.amount, 0);
        effect->x.setValueAt(c.x, 0);
        effect->y.setValueAt(c.y, 0);
        effect->fixedSize.value = c.keep;
        auto result = run(effect, upload(source));
        const RadialResult expected = cpuRadial(source, c.amount, c.x, c.y, c.keep);
        expectImage(expected.image, *result, what, Tolerance);
        EXPECT_FLOAT_EQ(context->view.centerX, expected.shiftX) << what;
        EXPECT_FLOAT_EQ(context->view.centerY, expected.shiftY) << what;
    }
}

TEST_F(BlurFilters, RadialBoundsAndSampleCount)
{
    // 20 % on 100 x 100: the streaks reach a quarter further, 13 pixels
    // on each side; with the centre 50 to the right only the left grows.
    auto& blur = registry->getDefaultEffect<BlurFilter>();
    auto image = upload(smooth(100, 100));
    float cx = 0, cy = 0;
    auto grown = blur.radialBlur(*image, cx, cy, 20, 0, 0, false);
    EXPECT_EQ(grown->width, 126u);
    EXPECT_EQ(grown->height, 126u);
    EXPECT_EQ(cx, 0.0f);
    EXPECT_EQ(blur.resource->constants.sampleNum, 18);
    auto shifted = blur.radialBlur(*image, cx, cy, 20, 50, 0, false);
    EXPECT_EQ(shifted->width, 125u);
    EXPECT_FLOAT_EQ(cx, 12.5f);
    // A small image still takes ten samples; no amount gives a copy.
    auto small = upload(smooth(4, 4));
    cx = 0;
    blur.radialBlur(*small, cx, cy, 20, 0, 0, false);
    EXPECT_EQ(blur.resource->constants.sampleNum, 10);
    auto copy = blur.radialBlur(*small, cx, cy, 0, 0, 0, false);
    EXPECT_NE(copy.get(), small.get());
    EXPECT_EQ(copy->width, 4u);
    // An amount a caller takes past the item never reaches infinity, and
    // the largest image side bounds the growth.
    auto far = blur.radialBlur(*small, cx, cy, 1e9f, 1900, 0, false);
    EXPECT_LE(far->width, Media::ResourceBuffer::MaxSide);
}

TEST_F(BlurFilters, DirectionalBlurMatchesTheCpuSum)
{
    struct Case {
        float range, angle;
        bool keep;
    } cases[] = {
        {3, 0, false},     // five samples per side
        {4, 90, false},    // horizontal; the tiny vertical part still grows by one
        {5, 30, false}, {6, -135, true},
        {40, 50, false},   // longer than the diagonal: wider steps
    };
    const Image source = smooth(9, 7);
    for (const Case& c : cases) {
        const std::string what = "range " + std::to_string(c.range) + " angle " + std::to_string(c.angle);
        auto effect = make<BlurDirectionFilter>();
        effect->range.setValueAt(c.range, 0);
        effect->angle.setValueAt(c.angle, 0);
        effect->fixedSize.value = c.keep;
        auto result = run(effect, upload(source));
        expectImage(cpuDirectional(source, c.range, c.angle, c.keep), *result, what, Tolerance);
        EXPECT_EQ(context->view.centerX, 0.0f) << what;
    }
}

TEST_F(BlurFilters, DirectionalSizes)
{
    auto& blur = registry->getDefaultEffect<BlurDirectionFilter>();
    auto image = upload(smooth(100, 50));
    auto vertical = blur.directionalBlur(*image, 20, 0, 1, false);
    EXPECT_EQ(vertical->width, 100u);
    EXPECT_EQ(vertical->height, 90u);
    EXPECT_EQ(blur.resource->constants.sampleNum, 20);
    auto horizontal = blur.directionalBlur(*image, 20, 90, 1, false);
    EXPECT_EQ(horizontal->width, 140u);
    EXPECT_EQ(horizontal->height, 52u);
    auto copy = blur.directionalBlur(*image, 0, 0, 1, false);
    EXPECT_NE(copy.get(), image.get());
    EXPECT_EQ(copy->height, 50u);
    // A caller's range past the item's is held to it.
    blur.directionalBlur(*image, 1e9f, 0, 1, true);
    EXPECT_EQ(blur.resource->constants.sampleNum, 112);
}

TEST_F(BlurFilters, ExtremesRender)
{
    auto radial = make<BlurFilter>();
    radial->range.setValueAt(80, 0);
    expectExtremesRender(radial, "radial at its maximum");
    radial->range.setValueAt(0, 0);
    expectExtremesRender(radial, "radial at 0");
    auto directional = make<BlurDirectionFilter>();
    directional->range.setValueAt(1000, 0);
    expectExtremesRender(directional, "directional at its maximum");
    directional->range.setValueAt(0, 0);
    expectExtremesRender(directional, "directional at 0");
}

} // namespace
