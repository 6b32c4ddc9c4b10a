// "ドロップシャドウ" on the software device against the CPU: the coloured
// silhouette, blurred by the shared blur, under the object in one larger
// image. Within 4e-3 (half floats through a blur).
#include "FilterFixture.h"

#include "effect/builtin/DropShadowFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

struct Shadow {
    int x, y;
    float density;
    int spread;
    uint32_t color;
};

// Both layers are premultiplied throughout. The shadow takes only the alpha of the object: density
// 40 on a half-covered pixel gives alpha 0.2, and the colour is scaled by the same 0.2.
Image cpuShadow(const Image& in, const Shadow& c)
{
    const float k = c.density * 0.01f;
    const float rgb[3] = {float(c.color >> 16 & 255) / 255, float(c.color >> 8 & 255) / 255, float(c.color & 255) / 255};
    Image shadow = in;
    for (Pixel& p : shadow.p)
        p = {rgb[0] * k * p[3], rgb[1] * k * p[3], rgb[2] * k * p[3], k * p[3]};
    // The blur adds the spread on every side, which is why the object's offset below contains it.
    shadow = cpuBlur(shadow, c.spread, 0, 0);
    // Only the layer lying further left or up starts at 0. For 8 × 6 with x -4, y 3 and spread 2
    // the shadow is 12 × 10 and the result 16 × 13; the shadow starts at (0, 3) and the object at
    // (6, 2).
    Image out{std::abs(c.x) + shadow.w, std::abs(c.y) + shadow.h, {}};
    const int sx = std::max(c.x, 0), sy = std::max(c.y, 0);
    const int ox = std::max(-c.x, 0) + c.spread, oy = std::max(-c.y, 0) + c.spread;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const Pixel s = shadow.load(x - sx, y - sy), o = in.load(x - ox, y - oy);
            Pixel p;
            // The object covers the shadow by its own alpha; being premultiplied, it is added
            // unscaled.
            for (size_t k2 = 0; k2 < 4; ++k2)
                p[k2] = o[k2] + s[k2] * (1 - o[3]);
            out.p.push_back(p);
        }
    return out;
}

class DropShadow : public Filters {};

TEST_F(DropShadow, ComposesTheShadowUnderTheObject)
{
    const Shadow cases[] = {
        {-4, 3, 40, 2, 0x000000}, {0, 0, 100, 0, 0x2040ff}, {5, -2, 70, 3, 0xff0000}, {3, 4, 0, 1, 0x000000},
    };
    const Image source = picture(8, 6);
    for (const Shadow& c : cases) {
        const std::string what = "x " + std::to_string(c.x) + " spread " + std::to_string(c.spread);
        auto effect = make<DropShadowFilter>();
        effect->x.setValueAt(c.x, 0);
        effect->y.setValueAt(c.y, 0);
        effect->density.setValueAt(c.density, 0);
        effect->spread.setValueAt(c.spread, 0);
        effect->color.setRGB(c.color);
        auto result = run(effect, upload(source));
        expectImage(cpuShadow(source, c), *result, what, 4e-3f);
        // The centre makes up for the one-sided growth, so the object stays in place: with x -4
        // its middle is at 6 + 4 = 10 in an image whose middle is 8, an offset of 2.
        EXPECT_FLOAT_EQ(context->view.centerX, -float(c.x) * 0.5f) << what;
        EXPECT_FLOAT_EQ(context->view.centerY, -float(c.y) * 0.5f) << what;
    }
    // The defaults on a 100 x 100 square: 160 x 144.
    auto effect = make<DropShadowFilter>();
    // Each side grows by its offset plus twice the spread, together 60 across and 44 down.
    auto grown = run(effect, upload(Image{100, 100, std::vector<Pixel>(10000, Pixel{1, 1, 1, 1})}));
    EXPECT_EQ(grown->width, 160u);
    EXPECT_EQ(grown->height, 144u);
    expectExtremesRender(effect, "defaults");
    effect->spread.setValueAt(500, 0);
    effect->x.setValueAt(1000, 0);
    expectExtremesRender(effect, "maxima");
}

TEST_F(DropShadow, ASeparateShadowLeavesTheObjectAndViewAsTheyWere)
{
    auto effect = make<DropShadowFilter>();
    effect->separate.value = true;
    auto image = upload(picture(6, 4));
    auto* raw = image.get();
    auto result = run(effect, std::move(image));
    // The same address shows that the object went through without being drawn into a larger image.
    EXPECT_EQ(result.get(), raw);
    EXPECT_EQ(context->view.positionX, 0.0f);
    EXPECT_EQ(context->view.positionY, 0.0f);
}

} // namespace
