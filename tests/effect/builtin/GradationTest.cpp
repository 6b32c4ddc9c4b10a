// "グラデーション" on the software device against its formula on the CPU:
// the gradient of each shape, laid over the object where it has alpha,
// plainly or through a blend mode. Whole-pixel passes over half floats
// agree within 3e-3.
#include "FilterFixture.h"
#include "render/BlendReference.h"

#include "effect/builtin/GradationFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 3e-3f;
constexpr double Pi = 3.141592653589793;

struct Case {
    float strength = 100, cx = 0, cy = 0, angle = 0, width = 100;
    int mode = 0, shape = 0;
    uint32_t start = 0xffffff;
    int64_t end = -1; // -1: unset
};

float soft(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Image cpuGradation(const Image& in, const Case& c)
{
    auto colour = [](int64_t rgb) {
        return rgb < 0 ? Pixel{} : Pixel{float((rgb >> 16) & 255) / 255, float((rgb >> 8) & 255) / 255,
                                          float(rgb & 255) / 255, 1};
    };
    const Pixel c0 = colour(c.start), c1 = colour(c.end);
    const float dx = float(std::sin(c.angle * Pi / 180)), dy = float(-std::cos(c.angle * Pi / 180));
    const float r = std::max(c.width + (c.shape == 0 ? 1.0f : 0.0f), 1.0f / 1024);
    const float k = c.strength * 0.01f;
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const float qx = float(x) + 0.5f - (float(in.w) * 0.5f + c.cx);
            const float qy = float(y) + 0.5f - (float(in.h) * 0.5f + c.cy);
            const float along = qx * dx + qy * dy, across = std::abs(-qx * dy + qy * dx);
            float f = 0;
            switch (c.shape) {
            case 0: f = 1 - soft((along + r * 0.5f) / r); break;
            case 1: f = soft(std::hypot(qx, qy) / r); break;
            case 2: f = 1 - soft((r - (std::abs(along) + across)) / r); break;
            case 3: f = 1 - soft((r - std::abs(along)) / r); break;
            }
            Pixel g{};
            for (size_t i = 0; i < 4; ++i)
                g[i] = asHalf(c0[i] + f * (c1[i] - c0[i]));
            const Pixel d = in.at(x, y);
            Pixel s{};
            if (c.mode == 0) {
                for (size_t i = 0; i < 4; ++i)
                    s[i] = g[i] * k;
            } else {
                if (g[3] < 0.001f)
                    continue;
                // The blend pass's own output: the composite less the
                // destination it was laid over.
                const Pixel over = BlendReference::composite(c.mode, g, k, d);
                s[3] = g[3] * k;
                for (size_t i = 0; i < 3; ++i)
                    s[i] = over[i] - d[i] * (1 - s[3]);
            }
            Pixel& o = out.p[size_t(y * in.w + x)];
            for (size_t i = 0; i < 3; ++i)
                o[i] = s[i] * d[3] + d[i] * (1 - s[3]);
            o[3] = d[3];
        }
    return out;
}

class Gradation : public Filters {};

TEST_F(Gradation, LaysTheGradientOverTheObject)
{
    const Case cases[] = {
        {},                                              // white to nothing, downwards
        {100, 2, -1, 30, 6, 0, 0, 0xff0000, 0x0000ff},   // turned, red to blue
        {60, 0, 0, 0, 5, 0, 1, 0x00ff00, 0x000000},      // circle, at 60 %
        {100, -1, 1, 20, 4, 0, 2, 0xffff00, 0x0080ff},   // rectangle
        {100, 0, 0, 90, 3, 0, 3, 0x202020, 0xffffff},    // convex
        {100, 0, 0, 0, 6, 3, 0, 0xff8000, 0x4080ff},     // multiplied
        {80, 0, 0, 45, 6, 4, 1, 0xff8000, 0x4080ff},     // screen
        {100, 0, 0, 0, 6, 12, 2, 0x808080, 0xff00ff},    // difference
        {100, 0, 0, 0, 0, 0, 1, 0xff0000, 0x00ff00},     // no width: a hard step
        {0, 0, 0, 0, 6, 0, 0, 0xff0000, 0x00ff00},       // no strength: unchanged
        {100, 5000, -5000, 3600, 2000, 8, 3, 0xff0000, 0x00ff00}, // the maxima
    };
    const Image source = picture(12, 8);
    for (const Case& c : cases) {
        const std::string what = "shape " + std::to_string(c.shape) + " mode " + std::to_string(c.mode) +
                                 " width " + std::to_string(c.width) + " angle " + std::to_string(c.angle);
        auto effect = make<GradationFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->centerX.setValueAt(c.cx, 0);
        effect->centerY.setValueAt(c.cy, 0);
        effect->angle.setValueAt(c.angle, 0);
        effect->width.setValueAt(c.width, 0);
        effect->blendMode.value = c.mode;
        effect->shape.value = c.shape;
        effect->startColor.setRGB(c.start);
        if (c.end >= 0)
            effect->endColor.setRGB(uint32_t(c.end));
        auto result = run(effect, upload(source));
        ASSERT_TRUE(result) << what;
        expectImage(cpuGradation(source, c), *result, what, Tolerance);
    }
    // A new gradation: white to unset, 100 pixels, linear.
    auto fresh = make<GradationFilter>();
    EXPECT_FALSE(fresh->startColor.unset);
    EXPECT_TRUE(fresh->endColor.unset);
    expectExtremesRender(fresh, "gradation");
}

} // namespace
