// "縁取り" on the software device against its formula on the CPU: the
// input's alpha summed over a weighted disc, by whole texels for small
// sizes and through filtered samples of a reduced copy for large ones, the
// object drawn over its border. Whole-texel sums agree within 3e-3 (half
// floats); filtered samples within 2e-2.
#include "FilterFixture.h"
#include "SampleReference.h"

#include "effect/builtin/BorderFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 3e-3f;
constexpr float SampledTolerance = 2e-2f;

// Smooth step, clamped first so that a sum past the limit stays at full coverage; 0.25 gives about
// 0.156.
float soft(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Averages m by m blocks, first down the columns and then along the rows. Sizes round up and an
// incomplete last block repeats the edge texel: a width of 8 at m = 3 gives 3 columns, the last
// averaging texels 6, 7 and 7.
Image reduceBy(const Image& in, int m)
{
    Image rows{in.w, (in.h + m - 1) / m, {}};
    for (int y = 0; y < rows.h; ++y)
        for (int x = 0; x < rows.w; ++x) {
            Pixel s{};
            for (int k = 0; k < m; ++k)
                for (size_t c = 0; c < 4; ++c)
                    s[c] += in.at(x, std::min(y * m + k, in.h - 1))[c] / float(m);
            rows.p.push_back(s);
        }
    Image out{(in.w + m - 1) / m, rows.h, {}};
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            Pixel s{};
            for (int k = 0; k < m; ++k)
                for (size_t c = 0; c < 4; ++c)
                    s[c] += rows.at(std::min(x * m + k, rows.w - 1), y)[c] / float(m);
            out.p.push_back(s);
        }
    return out;
}

// The border alone; `tile` empty for the colour.
Image cpuBorder(const Image& in, int a, int b, Pixel colour, const Image& tile)
{
    Image out{in.w + 2 * a, in.h + 2 * a, {}};
    const bool sampled = a > BorderFilter::DirectSize;
    // Size 41 gives m = 2 and n = 21, size 80 gives m = 3 and n = 27, so the sampled loop needs
    // far fewer steps than the size; up to DirectSize, n is the size itself.
    const int m = a / BorderFilter::DirectSize + 1, n = sampled ? (a + m) / m : a;
    const Image reduced = sampled ? reduceBy(in, m) : Image{};
    const float W = float(in.w), H = float(in.h);
    // The n steps to each side span this many source pixels: 43 for size 41, about 2.05 a step.
    // Steps and offsets are fractions of the unreduced image, and dx = 0 lands on the source
    // position x - a.
    const float reach = float((m - 1) * 2 + a);
    const float sx = reach / W / float(n), sy = reach / H / float(n);
    const float ox = -float(a) / W - float(n) * sx, oy = -float(a) / H - float(n) * sy;
    // Blur raises the sum needed for full coverage: blur 0 needs 1, size 3 at blur 100 needs (3 +
    // 1) squared, 16.
    const float base = float(n * b) / 100.0f + 1, limit = base * base;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            float sum = 0;
            for (int dy = -n; dy <= n; ++dy)
                for (int dx = -n; dx <= n; ++dx) {
                    const float r = std::sqrt(float(dx * dx + dy * dy));
                    if (sampled) {
                        // Between samples the weight ends at n + 0.5 steps, half a step sooner
                        // than in the direct sum.
                        const float w = 1 - std::min((r - 0.5f) / float(n), 1.0f);
                        sum += w * sampleLinear(reduced, (float(x) + 0.5f) / W + ox + float(dx + n) * sx,
                                                (float(y) + 0.5f) / H + oy + float(dy + n) * sy)[3];
                    } else {
                        // The weight reaches 0 at distance n + 1, which makes a disc of the square
                        // loop; the centre gets 1 + 1/n. For size 1 the centre weighs 2, a side
                        // neighbour 1 and a diagonal one about 0.59.
                        const float w = 1 - std::min((r - 1) / float(n), 1.0f);
                        sum += w * in.load(x - a + dx, y - a + dy)[3];
                    }
                }
            const float coverage = soft(sum / limit);
            // The pattern is counted from the enlarged output's corner, not from the object's.
            const Pixel source = tile.p.empty() ? colour : tile.at(x % tile.w, y % tile.h);
            Pixel p{};
            for (size_t c = 0; c < 4; ++c)
                p[c] = source[c] * coverage;
            out.p.push_back(p);
        }
    return out;
}

// Premultiplied source-over at offset a, which fits only a border built with the same a, 2a wider
// and higher than the object. The border shows through where the object is translucent.
Image over(Image border, const Image& in, int a)
{
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            Pixel& d = border.p[size_t((y + a) * border.w + x + a)];
            const Pixel s = in.at(x, y);
            for (size_t c = 0; c < 4; ++c)
                d[c] = s[c] + d[c] * (1 - s[3]);
        }
    return border;
}

class Border : public Filters {};

TEST_F(Border, OutlinesTheObjectAndDrawsItOver)
{
    struct Case {
        int size, blur;
        uint32_t rgb;
    } cases[] = {
        {5, 5, 0xffffff}, {1, 0, 0xff0000}, {3, 100, 0x00ff80}, {40, 20, 0x0000ff}, // the widest direct disc
        {41, 5, 0xffff00},                                                           // the first sampled one
        {80, 50, 0x808080},
    };
    Image source = picture(8, 6);
    for (const Case& c : cases) {
        const std::string what = "size " + std::to_string(c.size) + " blur " + std::to_string(c.blur);
        auto effect = make<BorderFilter>();
        effect->size.setValueAt(c.size, 0);
        effect->blur.setValueAt(c.blur, 0);
        effect->color.setRGB(c.rgb);
        auto result = run(effect, upload(source));
        ASSERT_TRUE(result) << what;
        const Pixel colour{float((c.rgb >> 16) & 255) / 255, float((c.rgb >> 8) & 255) / 255,
                           float(c.rgb & 255) / 255, 1};
        expectImage(over(cpuBorder(source, c.size, c.blur, colour, {}), source, c.size), *result, what,
                    c.size > BorderFilter::DirectSize ? SampledTolerance : Tolerance);
    }
    // No size: the very image.
    auto effect = make<BorderFilter>();
    effect->size.setValueAt(0, 0);
    auto image = upload(source);
    auto* raw = image.get();
    EXPECT_EQ(run(effect, std::move(image)).get(), raw);
    expectExtremesRender(make<BorderFilter>(), "border");
}

TEST_F(Border, APatternTilesFromTheTopLeft)
{
    const Image source = picture(6, 5);
    const Image tile = ramps(3, 2);
    auto effect = make<BorderFilter>();
    for (int size : {4, 45}) {
        // makeBorder gives the border without the object, so it is compared with cpuBorder alone,
        // whose empty colour is ignored once a tile is given. The two sizes cover the direct and
        // the sampled path.
        auto border = effect->makeBorder(*upload(source), size, 10, {1, 1, 1, 1}, upload(tile).get());
        expectImage(cpuBorder(source, size, 10, {}, tile), *border, "pattern size " + std::to_string(size),
                    size > BorderFilter::DirectSize ? SampledTolerance : Tolerance);
    }
}

} // namespace
