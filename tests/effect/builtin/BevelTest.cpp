// "凸エッジ" on the software device against its formula on the CPU: the
// alpha ahead minus the alpha behind along the light, added to the
// unpremultiplied colour. Half-float images: within 3e-3.
#include "FilterFixture.h"

#include "effect/builtin/BevelFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 3e-3f;

Image cpuBevel(const Image& in, int width, float height, float angle)
{
    const int n = std::min({width, in.w / 2, in.h / 2});
    if (n <= 0)
        return in;
    const float theta = angle * -0.017453292f, sx = std::sin(theta), sy = std::cos(theta);
    const float depth = height * 0.5f / float(n);
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const Pixel c = in.at(x, y);
            if (c[3] < 0.001f)
                continue;
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float s = 0;
            for (int i = 1; i <= n; ++i)
                s += in.load(int(std::floor(px + float(i) * sx)), int(std::floor(py + float(i) * sy)))[3] -
                     in.load(int(std::floor(px - float(i) * sx)), int(std::floor(py - float(i) * sy)))[3];
            Pixel& o = out.p[size_t(y * in.w + x)];
            for (size_t k = 0; k < 3; ++k)
                o[k] = std::clamp(c[k] / c[3] + s * depth, 0.0f, 1.0f) * c[3];
        }
    return out;
}

class Bevel : public Filters {};

TEST_F(Bevel, MatchesTheAlphaDifferenceFormula)
{
    struct Case {
        int width;
        float height, angle;
    } cases[] = {{4, 1, 0}, {2, 0.5f, 45}, {3, 3, -120}, {100, 2, 90}, {0, 1, 0}};
    // An opaque rectangle with a transparent border and a half-covered
    // corner, so that every edge has a side ahead and behind.
    Image source = picture(12, 10);
    for (int y = 0; y < source.h; ++y)
        for (int x = 0; x < source.w; ++x)
            if (x == 0 || y == 0 || x == source.w - 1 || y == source.h - 1)
                source.p[size_t(y * source.w + x)] = Pixel{0.3f, 0.2f, 0.1f, 0.0f}; // colour under no alpha
    for (const Case& c : cases) {
        const std::string what = "width " + std::to_string(c.width) + " angle " + std::to_string(c.angle);
        auto effect = make<BevelFilter>();
        effect->width.setValueAt(c.width, 0);
        effect->height.setValueAt(c.height, 0);
        effect->angle.setValueAt(c.angle, 0);
        auto result = run(effect, upload(source));
        expectImage(cpuBevel(source, c.width, c.height, c.angle), *result, what, Tolerance);
    }
    // An opaque block lit from below: its top row rises by half the height,
    // its bottom row falls by as much.
    const Image gray{8, 8, std::vector<Pixel>(64, Pixel{0.5f, 0.5f, 0.5f, 1.0f})};
    auto effect = make<BevelFilter>();
    effect->angle.setValueAt(0, 0);
    const Image lit = download(*run(effect, upload(gray)));
    EXPECT_NEAR(lit.at(3, 0)[0], 1.0f, Tolerance);
    EXPECT_NEAR(lit.at(3, 7)[0], 0.0f, Tolerance);
    // A one-pixel-high image has no room for samples and passes as it is.
    auto thin = upload(Image{5, 1, std::vector<Pixel>(5, Pixel{0.2f, 0.2f, 0.2f, 1})});
    auto* raw = thin.get();
    EXPECT_EQ(run(effect, std::move(thin)).get(), raw);
    expectExtremesRender(effect, "bevel");
}

} // namespace
