// "ライト" on the software device against the CPU: the inner light (or the
// backlight) added where the object is, and the glow around it that grows
// the image by the spread on every side. Sums of half-float images agree
// within 5e-3, relative above 1.
#include "FilterFixture.h"

#include "effect/builtin/LightFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 5e-3f;

struct Case {
    double strength, spread, ratio;
    bool backlight;
    uint32_t color;
};

// One box sum along an axis over [first, last] around each pixel of the
// source's alpha (or its transparency), times `scale` and the colour, into
// an image of the given size.
Image alphaSum(const Image& in, int axis, int first, int last, int w, int h, float scale, const Pixel& color,
               bool transparency)
{
    Image out{w, h, std::vector<Pixel>(size_t(w * h), Pixel{})};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = first; k <= last; ++k) {
                const float a = in.load(x + (axis == 0 ? k : 0), y + (axis == 1 ? k : 0))[3];
                sum += transparency ? 1 - a : a;
            }
            for (size_t c = 0; c < 4; ++c)
                out.p[size_t(y * w + x)][c] = sum * scale * color[c];
        }
    return out;
}

Image colourSum(const Image& in, int first, int last, int w, int h, float scale)
{
    Image out{w, h, std::vector<Pixel>(size_t(w * h), Pixel{})};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Pixel sum{};
            for (int k = first; k <= last; ++k) {
                const Pixel t = in.load(x + k, y);
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += t[c];
            }
            for (size_t c = 0; c < 4; ++c)
                out.p[size_t(y * w + x)][c] = sum[c] * scale;
        }
    return out;
}

Image cpuLight(Image d, const Case& c)
{
    double glow = c.strength * 0.01, inner = glow;
    const int f = int(std::lround(c.spread));
    const double h = c.ratio * 0.01;
    if (h > 0)
        inner = (1 - h) * glow;
    else if (h < 0)
        glow *= 1 + h;
    const Pixel color{float(c.color >> 16 & 255) / 255, float(c.color >> 8 & 255) / 255,
                      float(c.color & 255) / 255, 1};
    if (inner > 0) {
        const Image t = alphaSum(d, 1, -f, f, d.w, d.h, 1.0f / float(2 * f + 1), color, c.backlight);
        if (!c.backlight)
            inner *= 0.5;
        const Image add = colourSum(t, -f, f, d.w, d.h, float(inner / (2 * f + 1)));
        for (size_t i = 0; i < d.p.size(); ++i)
            for (size_t k = 0; k < 3; ++k)
                d.p[i][k] += add.p[i][k] * d.p[i][3];
    }
    if (glow > 0) {
        const int m = 2 * f;
        const Image o = alphaSum(d, 1, -m, 0, d.w, d.h + m, 1.0f / float(m + 1), color, false);
        Image g = colourSum(o, -m, 0, d.w + m, d.h + m, float(glow / (m + 1)));
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const Pixel s = d.load(x - f, y - f);
                Pixel& t = g.p[size_t(y * g.w + x)];
                for (size_t k = 0; k < 4; ++k)
                    t[k] = s[k] + t[k] * (1 - s[3]);
            }
        return g;
    }
    return d;
}

class LightFilterTest : public Filters {};

} // namespace

TEST_F(LightFilterTest, InnerLightAndGlowMatchTheCpu)
{
    const Case cases[] = {
        {100, 3, 0, false, 0xffffff}, // both parts
        {100, 0, 0, false, 0xffffff}, // no spread: opaque pixels gain half the light
        {150, 2, 100, false, 0x40ff80}, // only the glow, coloured
        {80, 2, -100, false, 0xffffff}, // only the inner light: the image keeps its size
        {100, 2, -100, true, 0xff8000}, // backlight from the transparent side
        {0, 4, 0, false, 0xffffff},   // no strength: unchanged
    };
    const Image source = picture(8, 6);
    for (const Case& c : cases) {
        const std::string what = "strength " + std::to_string(c.strength) + " spread " + std::to_string(c.spread) +
                                 " ratio " + std::to_string(c.ratio) + (c.backlight ? " backlight" : "");
        auto effect = make<LightFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->spread.setValueAt(c.spread, 0);
        effect->ratio.setValueAt(c.ratio, 0);
        effect->backlight.value = c.backlight;
        effect->color.setRGB(c.color);
        auto result = run(effect, upload(source));
        ASSERT_NE(result, nullptr) << what;
        expectImage(cpuLight(asStored(source), c), *result, what, Tolerance);
    }
}

TEST_F(LightFilterTest, ExtremesRender) { expectExtremesRender(make<LightFilter>(), "ライト"); }
