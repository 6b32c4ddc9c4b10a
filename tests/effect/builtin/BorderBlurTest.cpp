// "境界ぼかし" on the software device against its two formulas on the CPU:
// the rounded fade toward the rectangle's sides and the inward softening
// of the alpha shape. Half-float images: pixels agree within 3e-3.
#include "FilterFixture.h"

#include "effect/builtin/BorderBlurFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 3e-3f;

// Splits one size into two radii: a positive aspect shrinks the vertical one, a negative aspect
// the horizontal one, and fractions are cut off. Size 3 at 0.4 gives 3 and int(1.8) = 1; size 5 at
// -0.5 gives int(2.5) = 2 and 5.
std::pair<int, int> radii(int size, float aspect)
{
    int rx = size, ry = size;
    if (aspect > 0) {
        const float v = (1 - aspect) * float(size);
        ry = v < 1 ? 0 : int(v);
    } else if (aspect < 0) {
        const float h = (1 + aspect) * float(size);
        rx = h < 1 ? 0 : int(h);
    }
    return {rx, ry};
}

Image cpuFade(const Image& in, int rx, int ry)
{
    // Yields 1 at a side and falls smoothly to 0 at r pixels inside. A radius of 0 takes t = 1, so
    // that axis adds no fade and nothing is divided by zero.
    auto fade = [](float d, int r) {
        const float t = r > 0 ? std::clamp(d / float(r), 0.0f, 1.0f) : 1.0f;
        return 1 - (3 * t * t - 2 * t * t * t);
    };
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float sx = fade(std::min(px, float(in.w) - px), rx), sy = fade(std::min(py, float(in.h) - py), ry);
            // Taking the length of the two side fades rounds the corners; where both are near 1 it
            // exceeds 1, so the factor is held at 0.
            const float f = std::max(0.0f, 1 - std::sqrt(sx * sx + sy * sy));
            for (float& c : out.p[size_t(y * in.w + x)])
                c *= f;
        }
    return out;
}

Image cpuAlphaBorder(const Image& in, int rx, int ry)
{
    std::vector<float> vertical(in.p.size()), both(in.p.size());
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            float sum = 0;
            for (int k = -ry; k <= ry; ++k)
                sum += in.load(x, y + k)[3];
            vertical[size_t(y * in.w + x)] = sum / float(2 * ry + 1);
        }
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            float sum = 0;
            // Texels beyond the sides add nothing while the divisor stays at the full window, so
            // the mean drops near a side: at x = 0 with rx = 2, a wide opaque row gives 3/5.
            for (int k = -rx; k <= rx; ++k)
                sum += x + k >= 0 && x + k < in.w ? vertical[size_t(y * in.w + x + k)] : 0.0f;
            both[size_t(y * in.w + x)] = sum / float(2 * rx + 1);
        }
    Image out = in;
    for (size_t i = 0; i < out.p.size(); ++i) {
        // A mean of a half or less clears even an opaque texel; 0.6 leaves 0.2. With both radii 0
        // the mean is the texel's own alpha, so translucent texels still change.
        const float f = std::clamp(2 * in.p[i][3] * both[i] - 1, 0.0f, 1.0f);
        for (float& c : out.p[i])
            c *= f;
    }
    return out;
}

class BorderBlur : public Filters {};

TEST_F(BorderBlur, MatchesBothFormulas)
{
    struct Case {
        int size;
        float aspect;
        bool alpha;
    } cases[] = {
        {0, 0, false}, {3, 0, false}, {4, 1, false}, // only the left and right sides fade
        {5, -0.5f, false}, {1000, 0, false},         // the item maximum
        {0, 0, true},  {2, 0, true},  {3, 0.4f, true}, {1000, 0, true},
    };
    const Image source = picture(12, 9);
    for (const Case& c : cases) {
        const std::string what = "size " + std::to_string(c.size) + (c.alpha ? " alpha" : " fade");
        auto effect = make<BorderBlurFilter>();
        effect->range.setValueAt(c.size, 0);
        effect->aspect.setValueAt(c.aspect * 100, 0);
        effect->alphaBorder.value = c.alpha;
        auto image = upload(source);
        // Kept before the move, for comparing addresses only: size 0 too has to return an image
        // other than its input.
        auto* input = image.get();
        auto result = run(effect, std::move(image));
        EXPECT_NE(result.get(), input) << what;
        const auto [rx, ry] = radii(c.size, c.aspect);
        expectImage(c.alpha ? cpuAlphaBorder(source, rx, ry) : cpuFade(source, rx, ry), *result, what, Tolerance);
    }
    // The centre of an opaque 10 x 10 image at radius 5 keeps about 0.96.
    const Image white{10, 10, std::vector<Pixel>(100, Pixel{1, 1, 1, 1})};
    // Pixel 5 lies 4.5 from the nearer side, so t = 0.9, each side fade is 0.028 and the factor is
    // 1 - 0.028 * sqrt(2).
    auto effect = make<BorderBlurFilter>();
    const Image faded = download(*run(effect, upload(white)));
    EXPECT_NEAR(faded.at(5, 5)[3], 0.96f, 0.01f);
    EXPECT_NEAR(faded.at(0, 5)[3], 0.0f, 0.05f);
}

TEST_F(BorderBlur, ExtremesRender)
{
    auto effect = make<BorderBlurFilter>();
    expectExtremesRender(effect, "fade");
    effect->alphaBorder.value = true;
    effect->range.setValueAt(1000, 0);
    expectExtremesRender(effect, "alpha border at its maximum");
}

} // namespace
