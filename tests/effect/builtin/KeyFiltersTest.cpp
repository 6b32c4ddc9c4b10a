// "クロマキー", "カラーキー" and "特定色域変換" on the software device
// against their formulas on the CPU, over a wheel of hues at several
// saturations and brightnesses, with half-covered and empty pixels. The
// difference map is held in half floats and the key weight rises eight
// times as fast as the hue and saturation distances, so keyed pixels agree
// within 1e-2; the colour key's mask is all or nothing and is compared
// exactly, leaving out pixels within 1e-3 of a range's edge.
#include "FilterFixture.h"

#include "effect/builtin/KeyFilters.h"

using namespace Effect;
using namespace FilterTest;

namespace {

// Bound for the chroma key and colour change comparisons; the colour key test below checks its
// pixels against its own, narrower 3e-3.
constexpr float Tolerance = 1e-2f;

struct Yuv {
    float y, u, v;
};

// Takes straight colour, so callers divide by alpha first. The u and v rows each sum to zero,
// which puts a grey at u = v = 0 up to rounding, where the hue angle carries no information.
Yuv toYuv(float r, float g, float b)
{
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b, 0.5f * r - 0.419f * g - 0.081f * b};
}

std::array<float, 3> toRgb(float y, float u, float v)
{
    return {y + 1.402f * v, y - 0.344f * u - 0.714f * v, y + 1.772f * u};
}

// Hues across, saturation and brightness down; the last row half covered,
// its first pixel empty.
Image hueWheel(int w, int h)
{
    Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Hue runs from 0 to just under 6, one sector per unit, so a width of 18 gives each
            // sector three pixels. Saturation cycles through 0.3, 0.65 and 1 while brightness
            // alternates between 1 and 0.6; rows 0 to 5 hold the six combinations, and at a height
            // of 7 the half-covered row 6 repeats those of row 0.
            const float hue = float(x) / float(w) * 6.0f, sat = 0.3f + 0.7f * float(y % 3) / 2.0f;
            const float value = y % 2 ? 0.6f : 1.0f;
            const int sector = int(hue);
            const float f = hue - float(sector);
            const float p = value * (1 - sat), q = value * (1 - sat * f), t = value * (1 - sat * (1 - f));
            std::array<float, 3> rgb;
            switch (sector % 6) {
            case 0: rgb = {value, t, p}; break;
            case 1: rgb = {q, value, p}; break;
            case 2: rgb = {p, value, t}; break;
            case 3: rgb = {p, q, value}; break;
            case 4: rgb = {t, p, value}; break;
            default: rgb = {value, p, q}; break;
            }
            const float a = y == h - 1 ? (x == 0 ? 0.0f : 0.5f) : 1.0f;
            // Colour is stored multiplied by alpha. Code that needs the straight colour has to
            // divide by the fourth channel, and so must rule out empty pixels first.
            image.p.push_back({rgb[0] * a, rgb[1] * a, rgb[2] * a, a});
        }
    return image;
}

std::array<float, 4> colorOf(uint32_t rgb)
{
    return {float(rgb >> 16 & 255) / 255, float(rgb >> 8 & 255) / 255, float(rgb & 255) / 255, 1};
}

// The chroma key's difference map: ratio, U, V, weight, as stored.
Image cpuMap(const Image& in, uint32_t keyRgb, float hueRange, float satRange)
{
    const auto key = colorOf(keyRgb);
    const Yuv k = toYuv(key[0], key[1], key[2]);
    // The floor of 0.001 keeps the division by keyS below finite for a grey key. Hue is measured
    // in half turns, from -1 to 1.
    const float keyS = std::max(std::hypot(k.u, k.v), 0.001f), keyH = std::atan2(k.v, k.u) / 3.1415927f;
    // A hue range of 16 allows 0.0625 half turns, or 11.25 degrees, to either side; 256 allows the
    // whole wheel. The saturation range is a share of the key's own saturation: 96 allows 0.375 of
    // it, which is next to nothing for a grey key.
    const float lenH = hueRange / 256, lenS = satRange * keyS / 256;
    Image map = in;
    for (Pixel& c : map.p) {
        // The cleared weight of 0 makes cpuChromaKey erase these pixels, and leaving here avoids
        // dividing by an alpha near zero.
        if (c[3] < 0.001f) {
            c = {};
            continue;
        }
        const Yuv p = toYuv(c[0] / c[3], c[1] / c[3], c[2] / c[3]);
        float d = std::abs(std::atan2(p.v, p.u) / 3.1415927f - keyH);
        // Goes the short way round the wheel: hues 0.9 and -0.9 differ by 1.8, which becomes 0.2.
        if (d >= 1)
            d = 2 - d;
        const float s = std::hypot(p.u, p.v);
        // Only the distance beyond each range counts, so a pixel inside both has weight 0 and is
        // fully keyed.
        const float eh = std::max(d - lenH, 0.0f), es = std::max(std::abs(s - keyS) - lenS, 0.0f);
        // The weight reaches 1 once the two excesses add up to 0.125; excesses of 0.05 and 0.025
        // give 0.6. The ratio in the first channel ignores the saturation range, so it can be
        // above 0 where the weight is 0. Rounding to half here carries the map's storage error
        // into the later steps.
        c = {asHalf(std::max(std::abs(keyS - s) / keyS, 8 * eh)), asHalf(p.u), asHalf(p.v),
             asHalf(std::min(8 * (eh + es), 1.0f))};
    }
    return map;
}

// Multiplies the pixel's weight by the mean over its square of side 2r + 1, then steepens the fall
// from 1 by r. With weight 1 and six of nine neighbours set, r = 1 gives 2/3; with a mean of 0.5,
// r = 2 already gives 0. At r = 0 the formula would return 1 whatever the weight, so callers use
// it only from r = 1 up.
float erodedWeight(const Image& map, int x, int y, int r)
{
    float sum = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            sum += map.load(x + dx, y + dy)[3];
    const float m = map.at(x, y)[3];
    return std::max(1 + float(r) * (m * (1.0f / float((2 * r + 1) * (2 * r + 1))) * sum - 1), 0.0f);
}

Image cpuChromaKey(const Image& in, uint32_t keyRgb, float hueRange, float satRange, int r, bool correct,
                   bool transparency)
{
    const Image map = cpuMap(in, keyRgb, hueRange, satRange);
    const auto key = colorOf(keyRgb);
    const Yuv k = toYuv(key[0], key[1], key[2]);
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const Pixel m = map.at(x, y), c = in.at(x, y);
            Pixel& o = out.p[size_t(y * in.w + x)];
            // Tests the pixel's own weight before any erosion, so a fully keyed pixel is erased
            // whatever its neighbours are.
            if (m[3] < 0.001f) {
                o = {};
                continue;
            }
            float a = r >= 1 ? erodedWeight(map, x, y, r) : m[3];
            // Without transparency correction the lower bound of 1 turns this factor into 1. With
            // it, a ratio of 0.4 also cuts the alpha to 0.4 of its value.
            a *= std::min(std::max(m[0], transparency ? 0.0f : 1.0f), 1.0f);
            const float kk = m[0] * (correct ? 1.0f : 0.0f);
            // A ratio of 0, which is also what switching the correction off gives, would divide by
            // zero below; from 1 up there is no key colour to take out. Both cases only scale the
            // premultiplied pixel.
            if (kk < 0.001f || kk >= 1) {
                for (size_t i = 0; i < 4; ++i)
                    o[i] = a * c[i];
                continue;
            }
            // The map holds u and v but no luma, so that comes from the source. Pixels with alpha
            // under 0.001 have weight 0 in the map and have left the loop body by now.
            const float luma = toYuv(c[0] / c[3], c[1] / c[3], c[2] / c[3]).y;
            // Moves the chroma away from the key by 1 / kk: with a key u of 0.1, a pixel u of 0.15
            // and kk 0.5 the result is 0.2. The clamp bounds what a small kk would blow up.
            const float u = std::clamp(k.u + (m[1] - k.u) / kk, -0.5f, 0.5f);
            const float v = std::clamp(k.v + (m[2] - k.v) / kk, -0.5f, 0.5f);
            const auto rgb = toRgb(luma, u, v);
            o = {a * c[3] * rgb[0], a * c[3] * rgb[1], a * c[3] * rgb[2], a * c[3]};
        }
    return out;
}

Image cpuColorChange(const Image& in, uint32_t beforeRgb, uint32_t afterRgb, float hueRange, float satRange, int r,
                     bool correct)
{
    const Image map = cpuMap(in, beforeRgb, hueRange, satRange);
    const auto b = colorOf(beforeRgb), t = colorOf(afterRgb);
    const Yuv from = toYuv(b[0], b[1], b[2]), to = toYuv(t[0], t[1], t[2]);
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const Pixel m = map.at(x, y), c = in.at(x, y);
            Pixel& o = out.p[size_t(y * in.w + x)];
            // Tests alpha rather than weight as the chroma key does, because here weight 0 marks
            // the pixels that take the new colour in full.
            if (c[3] < 0.001f) {
                o = {};
                continue;
            }
            const float luma = toYuv(c[0] / c[3], c[1] / c[3], c[2] / c[3]).y;
            const float w = r >= 1 ? erodedWeight(map, x, y, r) : m[3];
            const float k = m[0] * (correct ? 1.0f : 0.0f);
            float u = m[1], v = m[2];
            if (k > 0 && k < 1) {
                u = std::clamp(from.u + (m[1] - from.u) / k, -0.5f, 0.5f);
                v = std::clamp(from.v + (m[2] - from.v) / k, -0.5f, 0.5f);
            }
            // Pixels at least as bright as the old colour take the new colour's luma; darker ones
            // scale down in proportion, which keeps shading. Luma 0.3 against an old 0.6 and a new
            // 0.8 gives 0.4.
            const float yc = luma * to.y / std::max(luma, std::max(from.y, 0.001f));
            // Weight 0 gives the new colour, weight 1 the pixel's own luma with the u and v from
            // above, and values between blend linearly.
            const auto rgb = toRgb(yc + w * (luma - yc), to.u + w * (u - to.u), to.v + w * (v - to.v));
            o = {c[3] * rgb[0], c[3] * rgb[1], c[3] * rgb[2], c[3]};
        }
    return out;
}

class KeyFilters : public Filters {};

TEST_F(KeyFilters, ChromaKeyMatchesItsFormula)
{
    struct Case {
        uint32_t key;
        float hue, sat;
        int r;
        bool correct, transparency;
    } cases[] = {
        {0x20c040, 16, 96, 0, false, false}, {0x20c040, 40, 128, 1, true, false}, {0x2040e0, 30, 200, 2, false, true},
        {0x808080, 16, 96, 0, true, true},   // grey: no saturation, the hue term alone
        {0xe03020, 256, 256, 8, true, false}, // every hue; the item maxima
    };
    const Image source = asStored(hueWheel(18, 7));
    for (const Case& c : cases) {
        const std::string what = "key " + std::to_string(c.key) + " r " + std::to_string(c.r);
        auto effect = make<ChromaKeyFilter>();
        effect->keyColor.setRGB(c.key);
        effect->hueRange.setValueAt(c.hue, 0);
        effect->saturationRange.setValueAt(c.sat, 0);
        effect->boundary.setValueAt(c.r, 0);
        effect->colorCorrection.value = c.correct;
        effect->transparencyCorrection.value = c.transparency;
        auto result = run(effect, upload(source));
        expectImage(cpuChromaKey(source, c.key, c.hue, c.sat, c.r, c.correct, c.transparency), *result, what,
                    Tolerance);
    }
    // Without a key colour the image passes as it is.
    auto unset = make<ChromaKeyFilter>();
    EXPECT_TRUE(unset->keyColor.unset);
    auto image = upload(source);
    // Taken before the move, so that comparing addresses afterwards shows the very same image
    // coming back rather than an equal copy.
    auto* raw = image.get();
    EXPECT_EQ(run(unset, std::move(image)).get(), raw);
    unset->keyColor.setRGB(0x00ff00);
    expectExtremesRender(unset, "chroma key");
}

TEST_F(KeyFilters, ColorKeyRemovesPixelsWithinAllThreeRangesInPlace)
{
    // Ranges are in 4096ths, so 400 allows a difference of about 0.098. The white key with both
    // ranges at 4096 allows 1 in each component, which every colour of the wheel stays under, so
    // that case removes the whole image.
    struct Case {
        uint32_t key;
        float luma, chroma;
        int r;
    } cases[] = {{0xff6040, 400, 400, 0}, {0x40ff40, 1200, 900, 0}, {0x40ff40, 1200, 900, 1},
                 {0x4060ff, 0, 4096, 0}, // no luma range: every pixel stays
                 {0xffffff, 4096, 4096, 2}};
    const Image source = asStored(hueWheel(18, 7));
    for (const Case& c : cases) {
        const std::string what = "key " + std::to_string(c.key) + " r " + std::to_string(c.r);
        auto effect = make<ColorKeyFilter>();
        effect->keyColor.setRGB(c.key);
        effect->lumaRange.setValueAt(c.luma, 0);
        effect->chromaRange.setValueAt(c.chroma, 0);
        effect->boundary.setValueAt(c.r, 0);
        auto image = upload(source);
        auto* raw = image.get();
        auto result = run(effect, std::move(image));
        ASSERT_EQ(result.get(), raw) << what;

        const auto key = colorOf(c.key);
        const Yuv k = toYuv(key[0], key[1], key[2]);
        const float len[3] = {c.luma / 4096, c.chroma / 4096, c.chroma / 4096};
        Image mask{source.w, source.h, {}};
        std::vector<bool> edge;
        for (const Pixel& p : source.p) {
            if (p[3] < 0.001f) {
                mask.p.push_back({});
                edge.push_back(false);
                continue;
            }
            const Yuv q = toYuv(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
            const float d[3] = {std::abs(q.y - k.y), std::abs(q.u - k.u), std::abs(q.v - k.v)};
            bool near = false;
            int count = 0;
            for (int i = 0; i < 3; ++i) {
                // A component on the limit counts as outside. One component outside is enough to
                // keep the pixel, so only a count of 0 removes it.
                count += d[i] >= len[i];
                near = near || std::abs(d[i] - len[i]) < 1e-3f;
            }
            mask.p.push_back({0, 0, 0, count > 0 ? 1.0f : 0.0f});
            edge.push_back(near);
        }
        const Image got = download(*result);
        for (int y = 0; y < source.h; ++y)
            for (int x = 0; x < source.w; ++x) {
                // Each mask value in the square feeds the eroded weight, so one doubtful neighbour
                // makes this pixel doubtful too. The bounds test keeps the index inside the edge
                // list.
                bool nearEdge = false;
                for (int dy = -c.r; dy <= c.r; ++dy)
                    for (int dx = -c.r; dx <= c.r; ++dx)
                        if (x + dx >= 0 && y + dy >= 0 && x + dx < source.w && y + dy < source.h)
                            nearEdge = nearEdge || edge[size_t((y + dy) * source.w + x + dx)];
                if (nearEdge)
                    continue;
                // The shortcut for removed pixels agrees with erodedWeight, where a weight of 0
                // gives 1 - r, at most 0, and is raised to 0.
                const float a = c.r >= 1 ? (mask.at(x, y)[3] < 0.001f ? 0.0f : erodedWeight(mask, x, y, c.r))
                                         : mask.at(x, y)[3];
                for (size_t i = 0; i < 4; ++i)
                    ASSERT_NEAR(got.at(x, y)[i], source.at(x, y)[i] * a, 3e-3f)
                        << what << " pixel (" << x << ", " << y << ") channel " << i;
            }
    }
    auto effect = make<ColorKeyFilter>();
    effect->keyColor.setRGB(0x000000);
    effect->boundary.setValueAt(80, 0);
    expectExtremesRender(effect, "colour key at its maximum");
}

TEST_F(KeyFilters, ColorChangeRecoloursWhatTheChromaKeySelects)
{
    struct Case {
        uint32_t before, after;
        float hue, sat;
        int r;
        bool correct;
    } cases[] = {
        {0x20c040, 0xffffff, 30, 128, 0, false}, // the default colour after
        {0x20c040, 0xff2000, 40, 160, 1, true},  {0xe02030, 0x2040ff, 60, 200, 0, true},
        {0x808080, 0x00ff00, 256, 256, 8, false},
    };
    const Image source = asStored(hueWheel(18, 7));
    for (const Case& c : cases) {
        const std::string what = "before " + std::to_string(c.before) + " r " + std::to_string(c.r);
        auto effect = make<ColorChangeFilter>();
        effect->beforeColor.setRGB(c.before);
        effect->afterColor.setRGB(c.after);
        effect->hueRange.setValueAt(c.hue, 0);
        effect->saturationRange.setValueAt(c.sat, 0);
        effect->boundary.setValueAt(c.r, 0);
        effect->colorCorrection.value = c.correct;
        auto result = run(effect, upload(source));
        expectImage(cpuColorChange(source, c.before, c.after, c.hue, c.sat, c.r, c.correct), *result, what,
                    Tolerance);
    }
    auto fresh = make<ColorChangeFilter>();
    // Pins the defaults: the colour to replace starts unset, while its replacement starts as a set
    // white.
    EXPECT_TRUE(fresh->beforeColor.unset);
    EXPECT_FALSE(fresh->afterColor.unset);
    EXPECT_EQ(fresh->afterColor.getRGB(), 0xffffffu);
    fresh->beforeColor.setRGB(0x00ff00);
    expectExtremesRender(fresh, "colour change");
}

} // namespace
