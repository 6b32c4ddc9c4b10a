// "発光" on the software device against the CPU: the threshold extraction,
// the optional light colour, four blurs of the shared blur at shrinking
// radii, each added centred onto the (grown) image. Sums of half-float
// images agree within 5e-3, relative above 1.
#include "FilterFixture.h"

#include "effect/builtin/BloomFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 5e-3f;

// Strength and threshold are percentages, spread is the first blur radius in pixels, and speed
// sets how the radius changes from one glow to the next.
struct Settings {
    float strength, threshold;
    int spread, speed;
    bool keep;
    int color = -1; // 0xrrggbb, or unset
};

Image cpuBloom(const Image& in, const Settings& c)
{
    // The curve is continuous at 100 but three times steeper beyond it: 100 gives 1 and 200 gives
    // 3 * 2 - 2 = 4, so the gain g becomes 5.
    float s = c.strength * 0.01f;
    if (s > 1)
        s = 3 * s - 2;
    const float g = s * 1.25f, threshold = c.threshold * 0.01f;
    Image bright = in;
    for (Pixel& p : bright.p) {
        // The weight is the luminance above the threshold times the gain, and it also becomes the
        // alpha. White at strength 100 and threshold 40 gives 0.6 * 1.25 = 0.75.
        const float w = std::max(p[0] * 0.299f + p[1] * 0.587f + p[2] * 0.114f - threshold, 0.0f) * g;
        p = {std::min(w * p[0], g), std::min(w * p[1], g), std::min(w * p[2], g), std::min(w, 1.0f)};
        // The light colour replaces the pixel's own and is premultiplied by the extracted alpha,
        // so the source only decides how much light there is.
        if (c.color >= 0)
            p = {float(c.color >> 16 & 255) / 255 * p[3], float(c.color >> 8 & 255) / 255 * p[3],
                 float(c.color & 255) / 255 * p[3], p[3]};
    }
    int r = c.spread;
    // The size comes from the first radius alone, so later, larger glows cannot widen the image.
    Image out{c.keep ? in.w : in.w + 2 * r, c.keep ? in.h : in.h + 2 * r, {}};
    const int margin = c.keep ? 0 : r;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.p.push_back(in.load(x - margin, y - margin));
    for (int glow = 0; glow < 4; ++glow) {
        const Image blurred = cpuBlur(bright, r, 0, c.keep ? 1 : 0);
        // Positive offsets crop a glow larger than the output, negative ones centre a smaller one.
        // With spread 12 and speed 0 on a width of 10, the second glow is 22 wide in 34, so ox is
        // -6.
        const int ox = (blurred.w - out.w) / 2, oy = (blurred.h - out.h) / 2;
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                const Pixel b = blurred.load(x + ox, y + oy);
                Pixel& o = out.p[size_t(y * out.w + x)];
                // Colours add up unclamped and may pass 1, while alpha composites and stays within
                // 1.
                for (size_t k = 0; k < 3; ++k)
                    o[k] += b[k];
                o[3] = b[3] + o[3] * (1 - b[3]);
            }
        // Integer division truncates: speed 0 takes 12 to 6, 3 and 1, speed 60 takes 10 to 11, 12
        // and 13.
        r = (c.speed + 50) * r / 100;
    }
    return out;
}

class Bloom : public Filters {};

TEST_F(Bloom, MatchesTheCpuGlow)
{
    const Settings cases[] = {
        {100, 40, 12, 0, false},
        {200, 30, 10, 60, false}, // strength triples above 100; the radii grow and are cut
        {0, 80, 10, 0, false},    // nothing extracted: the input with margins
        {150, 20, 10, 10, true},
        {100, 30, 10, 0, true, 0xff0000}, // every glow red
    };
    const Image source = ramps(10, 8);
    for (const Settings& c : cases) {
        const std::string what = "strength " + std::to_string(c.strength) + " spread " + std::to_string(c.spread) + " keep " + std::to_string(c.keep);
        auto effect = make<BloomFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->threshold.setValueAt(c.threshold, 0);
        effect->spread.setValueAt(c.spread, 0);
        effect->spreadSpeed.setValueAt(c.speed, 0);
        effect->fixedSize.value = c.keep;
        // A negative colour leaves the effect's light colour unset, so the glow keeps the source's
        // colours.
        if (c.color >= 0)
            effect->lightColor.setRGB(uint32_t(c.color));
        auto result = run(effect, upload(source));
        expectImage(cpuBloom(source, c), *result, what, Tolerance);
    }
}

TEST_F(Bloom, GrowsByTheLargestRadiusAndRendersItsExtremes)
{
    auto effect = make<BloomFilter>();
    EXPECT_TRUE(effect->lightColor.unset);
    auto grown = run(effect, upload(ramps(100, 100)));
    // 600 is 100 plus a margin of 250 on both sides.
    EXPECT_EQ(grown->width, 600u);
    EXPECT_EQ(grown->height, 600u);
    expectExtremesRender(effect, "defaults");
    effect->spread.setValueAt(1000, 0);
    effect->spreadSpeed.setValueAt(60, 0);
    effect->strength.setValueAt(500, 0);
    effect->fixedSize.value = true;
    expectExtremesRender(effect, "maxima");
}

} // namespace
