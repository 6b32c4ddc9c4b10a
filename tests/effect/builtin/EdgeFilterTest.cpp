// "エッジ抽出" on the software device against the Prewitt gradient on the
// CPU, for colour, luma and alpha edges. Within 3e-3 (relative above 1).
#include "FilterFixture.h"

#include "effect/builtin/EdgeFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

// Mode 0 compares colour, 1 luma and 2 alpha.
Image cpuEdges(const Image& in, int mode, float strength, float threshold, uint32_t rgb)
{
    auto value = [&](int x, int y) {
        // Neighbours beyond the border repeat the outermost pixel, so the image's own outline is
        // not taken for an edge.
        const Pixel c = in.at(std::clamp(x, 0, in.w - 1), std::clamp(y, 0, in.h - 1));
        const float Y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        if (mode == 2)
            return std::array<float, 3>{c[3], 0, 0};
        if (mode == 1)
            return std::array<float, 3>{Y, 0, 0};
        // Luma and two colour differences. The weights of each difference add up to 0, so grey
        // adds nothing there and only a change of colour does.
        return std::array<float, 3>{Y, -0.169f * c[0] - 0.331f * c[1] + 0.5f * c[2],
                                    0.5f * c[0] - 0.419f * c[1] - 0.081f * c[2]};
    };
    const float color[3] = {float(rgb >> 16 & 255) / 255, float(rgb >> 8 & 255) / 255, float(rgb & 255) / 255};
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            float e = 0;
            for (size_t k = 0; k < 3; ++k) {
                float gx = 0, gy = 0;
                for (int d = -1; d <= 1; ++d) {
                    // Three differences of equal weight on each axis, not divided: an upright step
                    // of alpha from 0 to 1 gives 3.
                    gx += value(x + 1, y + d)[k] - value(x - 1, y + d)[k];
                    gy += value(x + d, y + 1)[k] - value(x + d, y - 1)[k];
                }
                e += std::sqrt(gx * gx + gy * gy);
            }
            // Strength and threshold are percentages: an edge of 0.3 with threshold 10 and
            // strength 250 gives 0.2 · 2.5 = 0.5. A negative threshold lifts even areas too, to
            // 0.2 for -20 at strength 100. The pixel's own alpha keeps transparent places empty.
            const float f = std::clamp((e - threshold * 0.01f) * strength * 0.01f, 0.0f, 1.0f) * in.at(x, y)[3];
            out.p[size_t(y * in.w + x)] = {color[0] * f, color[1] * f, color[2] * f, f};
        }
    return out;
}

class Edges : public Filters {};

TEST_F(Edges, MatchTheGradientOfColourLumaOrAlpha)
{
    // The mode is the one the two flags must lead to; it is passed to the reference only, so it
    // has to be kept in step with them by hand.
    struct Case {
        bool luma, alpha;
        int mode;
        float strength, threshold;
        uint32_t color;
    } cases[] = {
        {true, false, 1, 100, 0, 0xffffff}, {false, false, 0, 250, 10, 0xff8000}, {false, true, 2, 100, -20, 0x00ff00},
        {true, true, 1, 1000, 100, 0xffffff}, // luma wins over alpha; the item maxima
    };
    const Image source = picture(9, 7);
    for (const Case& c : cases) {
        auto effect = make<EdgeFilter>();
        effect->lumaEdges.value = c.luma;
        effect->alphaEdges.value = c.alpha;
        effect->strength.setValueAt(c.strength, 0);
        effect->threshold.setValueAt(c.threshold, 0);
        effect->color.setRGB(c.color);
        expectImage(cpuEdges(source, c.mode, c.strength, c.threshold, c.color), *run(effect, upload(source)),
                    "mode " + std::to_string(c.mode), 3e-3f);
    }
    expectExtremesRender(make<EdgeFilter>(), "edges");
}

} // namespace
