// "単色化", "ルミナンスキー", "ノイズ除去", "シャープ" and "モザイク" on the
// software device against their formulas on the CPU, on colour ramps and a
// picture with transparent and half-covered parts. Half floats: within
// 3e-3 (relative above 1).
#include "FilterFixture.h"

#include "effect/builtin/ToneFilters.h"

using namespace Effect;
using namespace FilterTest;

namespace {

// The sharpening test widens this by the filter's gain, and the hard luminance key modes also skip
// pixels close to their switching point.
constexpr float Tolerance = 3e-3f;

// Each chroma row's weights add up to zero and the luma weights to one, so a grey has no chroma
// and its own value as luma. Pure red gives 0.299, -0.169, 0.5.
std::array<float, 3> yuvOf(float r, float g, float b)
{
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}

// Colours are premultiplied, so the target is scaled by the pixel's alpha before mixing; a
// transparent pixel therefore stays zero. At strength 100 with white and no kept luma, each
// channel ends as the alpha, which is white at the old coverage.
Image cpuMonochrome(const Image& in, float strength, uint32_t rgb, bool keep)
{
    // Keeping the luma zeroes only the first mixing level, so the two chroma parts still move to
    // the target at full strength.
    const float s = strength * 0.01f, level[3] = {keep ? 0.0f : s, s, s};
    const auto target = yuvOf(float(rgb >> 16 & 255) / 255, float(rgb >> 8 & 255) / 255, float(rgb & 255) / 255);
    Image out = in;
    for (Pixel& c : out.p) {
        const auto own = yuvOf(c[0], c[1], c[2]);
        float y[3];
        for (int i = 0; i < 3; ++i)
            y[i] = own[size_t(i)] + (target[size_t(i)] * c[3] - own[size_t(i)]) * level[i];
        // The inverse weights are rounded to three decimals, so even strength 0 brings a colour
        // back only to within about a thousandth, well inside the tolerance.
        c = {y[0] + 1.402f * y[2], y[0] - 0.344f * y[1] - 0.714f * y[2], y[0] + 1.772f * y[1], c[3]};
    }
    return out;
}

// Reference and range count in 4096ths of luma, and range must be above zero because the modes
// divide by it. With 2048 and 512, luma 0.4375 is 0.0625 below the reference, so mode 0 leaves
// half of the pixel and mode 1 leaves all of it.
Image cpuLuminanceKey(const Image& in, int type, float reference, float range)
{
    const float offset = reference / 4096, r = range / 4096;
    Image out = in;
    for (Pixel& c : out.p) {
        // Luma is taken from the colour divided by alpha; nearly transparent pixels are left as
        // they are, because that division would blow up.
        if (c[3] < 0.001f)
            continue;
        const float d = yuvOf(c[0] / c[3], c[1] / c[3], c[2] / c[3])[0] - offset;
        // A type outside 0 to 5 matches no case and keeps this zero, which clears the pixel. The
        // test uses type 6 for that.
        float k = 0;
        switch (type) {
        case 0: k = d / r + 1; break;
        case 1: k = -d / r + 1; break;
        case 2: k = 1 - std::abs(d) / r; break;
        case 3: k = 1 - std::abs(d) / r >= 0 ? 1.0f : 0.0f; break;
        case 4: k = std::abs(d) / r; break;
        case 5: k = std::abs(d) / r >= 1 ? 1.0f : 0.0f; break;
        }
        k = std::clamp(k, 0.0f, 1.0f);
        // Alpha is scaled along with the colour, which keeps the result premultiplied.
        for (float& v : c)
            v *= k;
    }
    return out;
}

// Each pixel moves towards those neighbours that differ from it only a little. The sum is divided
// by the full window, (2r + 1) squared, so rejected neighbours still weaken the effect. All reads
// come from the input, so pixels already written never feed later ones.
Image cpuNoiseReduction(const Image& in, float strength, int r, float threshold)
{
    const float level = strength * 0.01f / float((2 * r + 1) * (2 * r + 1)), limit = threshold / 512;
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const Pixel c = in.at(x, y);
            if (c[3] < 0.001f)
                continue;
            float sum[3] = {};
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const Pixel n = in.load(x + dx, y + dy);
                    for (int k = 0; k < 3; ++k) {
                        const float delta = n[size_t(k)] - c[size_t(k)], a = std::abs(delta);
                        // The weight grows with the difference up to the limit, then falls back to
                        // zero at twice the limit. Threshold 20 gives a limit of about 0.039: a
                        // difference of 0.05 weighs about 0.028 and one of 0.08 nothing. Threshold
                        // 0 rejects every difference.
                        float weight = std::max(a - 2 * std::max(a - limit, 0.0f), 0.0f);
                        // The lower of both alphas caps the weight, so a transparent neighbour
                        // cannot pull on the colour.
                        weight = std::min(weight, std::min(c[3], n[3]));
                        sum[k] += (delta > 0 ? 1.0f : delta < 0 ? -1.0f : 0.0f) * weight;
                    }
                }
            Pixel& o = out.p[size_t(y * in.w + x)];
            for (int k = 0; k < 3; ++k)
                o[size_t(k)] = c[size_t(k)] + sum[k] * level;
        }
    return out;
}

Image cpuSharpen(const Image& in, float strength, int r)
{
    const Image blurred = cpuBlur(in, r, 0, 2);
    Image out = in;
    // The difference from the blurred picture is added back, scaled by the strength: 0.5 over a
    // blurred 0.4 at strength 50 becomes 0.55. The upper clamp is the pixel's alpha, not 1, so the
    // colour stays validly premultiplied; alpha itself is not touched.
    for (size_t i = 0; i < out.p.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            out.p[i][k] = std::clamp(in.p[i][k] + (in.p[i][k] - blurred.p[i][k]) * strength * 0.01f, 0.0f, in.p[i][3]);
    return out;
}

Image cpuMosaic(const Image& in, int a)
{
    if (a <= 1)
        return in;
    // The offsets put a cell border at the middle of the image, rounded down. Width 11 with cells
    // of 4 gives 11 % 8 / 2 = 1, so cells begin at -3, 1, 5 and 9.
    const int ox = in.w % (2 * a) / 2, oy = in.h % (2 * a) / 2;
    // Separably and in double, as a sum of millions of taps needs.
    auto block = [&](int bx, int by) {
        std::array<double, 4> sum{};
        for (int j = 0; j < a; ++j) {
            // Cells that stick out repeat the edge pixels and still divide by the full cell size.
            // In the width 11 example the first cell covers -3 to 0 and reads column 0 four times.
            const int y = std::clamp(by * a + oy - a + j, 0, in.h - 1);
            std::array<double, 4> row{};
            for (int i = 0; i < a; ++i) {
                const int x = std::clamp(bx * a + ox - a + i, 0, in.w - 1);
                for (size_t k = 0; k < 4; ++k)
                    row[k] += in.at(x, y)[k];
            }
            for (size_t k = 0; k < 4; ++k)
                sum[k] += row[k] / a;
        }
        Pixel average;
        for (size_t k = 0; k < 4; ++k)
            average[k] = float(sum[k] / a);
        return average;
    };
    Image out{in.w, in.h, {}};
    // The offset is always below the cell size, so adding the size first keeps the dividend
    // positive and integer division rounds down as needed. The average is worked out anew for each
    // pixel, so large sizes are slow.
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            out.p.push_back(block((x + a - ox) / a, (y + a - oy) / a));
    return out;
}

class ToneFilters : public Filters {};

TEST_F(ToneFilters, MonochromeMatchesItsFormula)
{
    struct Case {
        float strength;
        uint32_t color;
        bool keep;
    } cases[] = {{0, 0xff0000, true}, {100, 0xffffff, false}, {60, 0x3080ff, true}, {40, 0xff8000, false}};
    const Image source = picture(8, 6);
    for (const Case& c : cases) {
        auto effect = make<MonochromeFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->color.setRGB(c.color);
        effect->keepLuma.value = c.keep;
        expectImage(cpuMonochrome(source, c.strength, c.color, c.keep), *run(effect, upload(source)),
                    "strength " + std::to_string(c.strength), Tolerance);
    }
    expectExtremesRender(make<MonochromeFilter>(), "monochrome");
}

TEST_F(ToneFilters, LuminanceKeyOnARamp)
{
    const Image source = asStored(ramps(16, 4));
    // The second pair reaches below black: with 1000 and 2000, mode 0 still keeps half of a pixel
    // of luma 0.
    for (int type = 0; type <= 6; ++type)
        for (auto [reference, range] : {std::pair{2048.0f, 512.0f}, std::pair{1000.0f, 2000.0f}}) {
            auto effect = make<LuminanceKeyFilter>();
            effect->mode.value = type;
            effect->reference.setValueAt(reference, 0);
            effect->range.setValueAt(range, 0);
            const auto result = run(effect, upload(source));
            // The hard modes switch at a luma; pixels within 2e-3 of it may
            // fall either way.
            const Image expected = cpuLuminanceKey(source, type, reference, range);
            const Image got = download(*result);
            for (size_t i = 0; i < expected.p.size(); ++i) {
                const Pixel& c = source.p[i];
                // This luma is not divided by alpha, so it equals the one in the reference for
                // opaque pixels.
                const float d = yuvOf(c[0], c[1], c[2])[0] - reference / 4096;
                // The distance is measured in units of the range, not in luma: for a range of 512,
                // 2e-3 here means a luma difference of 0.00025.
                const float edge = type == 3 ? std::abs(1 - std::abs(d) / (range / 4096))
                                             : std::abs(std::abs(d) / (range / 4096) - 1);
                if ((type == 3 || type == 5) && edge < 2e-3f)
                    continue;
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_NEAR(got.p[i][k], expected.p[i][k], Tolerance)
                        << "mode " << type << " reference " << reference << " pixel " << i;
            }
        }
    // At the defaults luma 0.375 and below goes, 0.5 and above stays.
    const Image grays{3, 1, {{0.3f, 0.3f, 0.3f, 1}, {0.4375f, 0.4375f, 0.4375f, 1}, {0.6f, 0.6f, 0.6f, 1}}};
    const Image keyed = download(*run(make<LuminanceKeyFilter>(), upload(grays)));
    EXPECT_NEAR(keyed.p[0][3], 0.0f, Tolerance);
    // This grey lies halfway down the slope: (0.4375 - 0.5) / 0.125 + 1 = 0.5.
    EXPECT_NEAR(keyed.p[1][3], 0.5f, Tolerance);
    EXPECT_NEAR(keyed.p[2][3], 1.0f, Tolerance);
    expectExtremesRender(make<LuminanceKeyFilter>(), "luminance key");
}

TEST_F(ToneFilters, NoiseReductionSharpAndMosaic)
{
    Image noisy = picture(11, 9);
    // The ripple adds 0 to 0.04 per channel and is capped at alpha, so the picture stays
    // premultiplied.
    for (size_t i = 0; i < noisy.p.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            noisy.p[i][k] = std::min(noisy.p[i][3], noisy.p[i][k] + float((i * 7 + k * 3) % 5) * 0.01f);
    noisy = asStored(noisy);
    struct Noise {
        float strength;
        int r;
        float threshold;
    } noise[] = {{100, 2, 20}, {50, 1, 40}, {100, 8, 200}, {100, 2, 0}};
    // Radius 8 makes a window wider and higher than the whole 11 x 9 picture, and threshold 0 has
    // to leave the picture as it was.
    for (const Noise& c : noise) {
        auto effect = make<NoiseReductionFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->range.setValueAt(c.r, 0);
        effect->threshold.setValueAt(c.threshold, 0);
        expectImage(cpuNoiseReduction(noisy, c.strength, c.r, c.threshold), *run(effect, upload(noisy)),
                    "noise r " + std::to_string(c.r), Tolerance);
    }
    for (auto [strength, r] : {std::pair{50.0f, 5}, std::pair{300.0f, 2}, std::pair{100.0f, 0}, std::pair{800.0f, 100}}) {
        auto effect = make<ShapeFilter>();
        effect->strength.setValueAt(strength, 0);
        effect->range.setValueAt(r, 0);
        // The mask multiplies the blur's rounding by its level.
        expectImage(cpuSharpen(noisy, strength, r), *run(effect, upload(noisy)), "sharp r " + std::to_string(r),
                    Tolerance * (1 + strength * 0.01f));
    }
    // Sizes 12 and 2000 exceed the picture, so four cells meet at its middle and consist largely
    // of repeated edge pixels.
    for (int a : {1, 2, 3, 4, 12, 2000}) {
        auto effect = make<MosaicFilter>();
        effect->size.setValueAt(a, 0);
        auto image = upload(noisy);
        auto* raw = image.get();
        auto result = run(effect, std::move(image));
        // Size 1 has to hand back the very same image, not an equal copy. The raw pointer is only
        // compared, since ownership went into the run.
        if (a == 1) {
            EXPECT_EQ(result.get(), raw);
        }
        expectImage(cpuMosaic(noisy, a), *result, "mosaic " + std::to_string(a), Tolerance);
    }
    expectExtremesRender(make<NoiseReductionFilter>(), "noise reduction");
    expectExtremesRender(make<ShapeFilter>(), "sharp");
    expectExtremesRender(make<MosaicFilter>(), "mosaic");
}

} // namespace
