// "反転", "枠線" and "拡張色設定" on the software device against CPU
// references at 2e-3 (half floats): each mirror and inversion, the border
// around the image with the space, the rounded corners and the border laid
// over the image, and the colours an extended-colour effect gives.
#include "BuiltinRenderFixture.h"

#include "effect/EffectItemColor.h"
#include "effect/builtin/BasicInvert.h"
#include "effect/builtin/ExpandedColorFilter.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/FrameLineFilter.h"
#include "render/RenderObjectContext.h"

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

using BuiltinTest::Tolerance;
using FrameFixture::Pixel;

// Runs one filter directly, without the render worker: the constructor binds a bare object to a
// render context that tests pass to filterVideo() or to colour lookups. The googletest runner
// builds a new fixture for each test, so a flag changed on the context, such as extendedColor,
// doesn't reach the next test.
class FilterEffects : public BuiltinTest::BuiltinRender {
protected:
    FilterEffects()
    {
        object = std::make_shared<Edit::Object>(0, 0, 99);
        // The context gets a raw pointer here, so the fixture's scene has to outlive its use.
        context.scene = scene.get();
        context.bindObject(object);
    }

    std::shared_ptr<Edit::Object> object;
    Render::RenderObjectContext context;
};

// Compares row by row from the top left, so expected must hold w × h pixels in that order. The
// ASSERT macros return from this helper alone: after a mismatch the calling test carries on with
// its next case, and what tells the cases apart in the output.
void expectPixels(Media::ResourceBuffer& image, uint32_t w, uint32_t h, const std::vector<Pixel>& expected,
                  const char* what)
{
    // The size is checked before the pixels are read, because the loop runs over the pixels got
    // and a larger image would index past the end of expected.
    ASSERT_EQ(image.width, w) << what;
    ASSERT_EQ(image.height, h) << what;
    const auto got = FrameFixture::read(image);
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(got[i][c], expected[i][c], Tolerance) << what << " pixel " << i % w << "," << i / w;
}

// Premultiplied pixels through the luminance and hue formula.
Pixel lumaHue(const Pixel& c, bool luminance, bool hue)
{
    // Nearly clear pixels are returned as they are, which avoids dividing by an alpha close to
    // zero.
    if (c[3] < 0.001f)
        return c;
    const float r = c[0] / c[3], g = c[1] / c[3], b = c[2] / c[3];
    float y = 0.299f * r + 0.587f * g + 0.114f * b;
    float cb = -0.169f * r - 0.331f * g + 0.5f * b, cr = 0.5f * r - 0.419f * g - 0.081f * b;
    if (luminance)
        y = 1.0f - y;
    if (hue) {
        cb = -cb;
        cr = -cr;
    }
    // The result is multiplied by alpha again and isn't clamped. For the test's first pixel (0.8,
    // 0.2, 0.1), y is 0.368 and becomes 0.632 when inverted, cr is about 0.308, and red comes out
    // near 1.06.
    return {(y + 1.402f * cr) * c[3], (y - 0.344f * cb - 0.714f * cr) * c[3], (y + 1.772f * cb) * c[3], c[3]};
}

// Keeps the straight colour and swaps the opacity: (0.05, 0, 0.1, 0.25) is the colour (0.2, 0,
// 0.4), which at alpha 0.75 gives (0.15, 0, 0.3, 0.75). An opaque pixel turns fully clear.
Pixel alphaInverted(const Pixel& c)
{
    // A clear pixel has no colour to recover by division, so it is expected as opaque white.
    if (c[3] < 0.001f)
        return {1, 1, 1, 1};
    const float a = 1.0f - c[3];
    return {c[0] / c[3] * a, c[1] / c[3] * a, c[2] / c[3] * a, a};
}

} // namespace

TEST_F(FilterEffects, InvertMirrorsAndInvertsAsTheReference)
{
    // 3 × 2: colours at several opacities and one clear pixel.
    const std::vector<Pixel> source = {{0.8f, 0.2f, 0.1f, 1.0f}, {0.1f, 0.3f, 0.2f, 0.5f}, {0, 0, 0, 0},
                                       {0.2f, 0.6f, 0.9f, 1.0f}, {0.3f, 0.3f, 0.3f, 0.75f}, {0.05f, 0, 0.1f, 0.25f}};
    auto at = [&](int x, int y) { return source[size_t(y * 3 + x)]; };
    struct Case {
        const char* what;
        bool vertical, horizontal, luminance, hue, alpha;
        std::function<Pixel(int, int)> expected;
    } cases[] = {
        {"off", false, false, false, false, false, at},
        {"up-down", true, false, false, false, false, [&](int x, int y) { return at(x, 1 - y); }},
        {"left-right", false, true, false, false, false, [&](int x, int y) { return at(2 - x, y); }},
        {"half turn", true, true, false, false, false, [&](int x, int y) { return at(2 - x, 1 - y); }},
        {"luminance", false, false, true, false, false, [&](int x, int y) { return lumaHue(at(x, y), true, false); }},
        {"hue", false, false, false, true, false, [&](int x, int y) { return lumaHue(at(x, y), false, true); }},
        {"alpha", false, false, false, false, true, [&](int x, int y) { return alphaInverted(at(x, y)); }},
        {"mirror and alpha", false, true, false, false, true,
         [&](int x, int y) { return alphaInverted(at(2 - x, y)); }},
    };
    for (const Case& c : cases) {
        // Each case makes a new effect, so no switch is carried over from the case before.
        auto effect = std::dynamic_pointer_cast<Effect::BasicInvert>(registry->createEffect(L"反転"));
        effect->flipVertical.value = c.vertical;
        effect->flipHorizontal.value = c.horizontal;
        effect->invertLuminance.value = c.luminance;
        effect->invertHue.value = c.hue;
        effect->invertAlpha.value = c.alpha;
        auto image = effect->filterVideo(context, FrameFixture::image(3, 2, source));
        ASSERT_TRUE(image) << c.what;
        std::vector<Pixel> expected;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                expected.push_back(c.expected(x, y));
        expectPixels(*image, 3, 2, expected, c.what);
    }
}

namespace {

// The border formula at pixel centres: k the border colour, S the image.
std::vector<Pixel> frameLineReference(const std::vector<Pixel>& image, int w, int h, int a, int mx, int my, int r,
                                      const Pixel& k, int& W, int& H)
{
    W = w + 2 * mx;
    H = h + 2 * my;
    std::vector<Pixel> out;
    const double cx = W * 0.5, cy = H * 0.5, ox = (w - W) * 0.5, oy = (h - H) * 0.5;
    // The extra half pixel makes the outermost pixel centre lie at depth 1. With w = 6 and mx = 2,
    // W is 10 and distX is 5.5, so x = 0 gives ex = 5.5 - 4.5 = 1 and is fully covered.
    const double distX = (w + 1) * 0.5 + mx, distY = (h + 1) * 0.5 + my;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double ex = distX - std::abs(px - cx), ey = distY - std::abs(py - cy);
            const double d0 = std::min(ex, ey), bx = ex - r, by = ey - r;
            // Only where both depths are below r does the corner arc count. With r = 4, pixel (0,
            // 0) has bx = by = -3 and d = 4 - 4.24, below zero, so it stays clear; pixel (1, 0)
            // gets d = 4 - 3.61 = 0.39, a partly covered edge.
            const double d = (bx < 0 && by < 0) ? std::min(r - std::hypot(bx, by), d0) : d0;
            Pixel p{0, 0, 0, 0};
            if (d >= 0 && d < a) {
                for (size_t c = 0; c < 4; ++c)
                    p[c] = float(std::min(d, 1.0) * k[c]);
            } else if (d >= a) {
                // Past depth a the border gives way to the image over one pixel. With a = 2, depth
                // 2 is still all border (t = 0) and depth 3 is all image (t = 1).
                const double t = std::min(d - a, 1.0);
                const int sx = int(std::floor(px + ox)), sy = int(std::floor(py + oy));
                // Positions outside the source read as clear, which is what leaves a transparent
                // gap between border and image when there is space.
                const Pixel s = sx >= 0 && sy >= 0 && sx < w && sy < h ? image[size_t(sy * w + sx)] : Pixel{0, 0, 0, 0};
                for (size_t c = 0; c < 4; ++c)
                    p[c] = float(s[c] * t + k[c] * std::min(double(a), 1.0) * (1 - t));
            }
            out.push_back(p);
        }
    return out;
}

} // namespace

TEST_F(FilterEffects, FrameLineDrawsTheBorderAsTheReference)
{
    // The effect's colour isn't set below, so comparing with white also fixes the default border
    // colour.
    const Pixel red{1, 0, 0, 1}, white{1, 1, 1, 1};
    const std::vector<Pixel> source(6 * 4, red);
    struct Case {
        const char* what;
        double x, y, size, roundness;
        // The integers are the pixel values the reference takes: a is the size, and each margin is
        // the space plus the size, so space 1 and size 2 give mx = 3, while space -2 gives 0 and
        // the border lies on the image.
        int a, mx, my, r;
    } cases[] = {
        {"plain border", 0, 0, 2, 0, 2, 2, 2, 0},
        {"space kept", 1, 2, 2, 0, 2, 3, 4, 0},
        {"border over the image", -2, -2, 2, 0, 2, 0, 0, 0},
        {"round corners cut to half the height", 0, 0, 2, 50, 2, 2, 2, 4},
    };
    for (const Case& c : cases) {
        auto effect = std::dynamic_pointer_cast<Effect::FrameLineFilter>(registry->createEffect(L"枠線"));
        effect->spaceX.setValueAt(c.x, 0);
        effect->spaceY.setValueAt(c.y, 0);
        effect->size.setValueAt(c.size, 0);
        effect->roundness.setValueAt(c.roundness, 0);
        auto image = effect->filterVideo(context, FrameFixture::image(6, 4, source));
        ASSERT_TRUE(image) << c.what;
        int W = 0, H = 0;
        const auto expected = frameLineReference(source, 6, 4, c.a, c.mx, c.my, c.r, white, W, H);
        expectPixels(*image, uint32_t(W), uint32_t(H), expected, c.what);
    }
    // A space that eats the whole image leaves nothing.
    auto effect = std::dynamic_pointer_cast<Effect::FrameLineFilter>(registry->createEffect(L"枠線"));
    effect->spaceX.setValueAt(-20, 0);
    EXPECT_FALSE(effect->filterVideo(context, FrameFixture::image(6, 4, source)));
}

TEST_F(FilterEffects, ExpandedColorReplacesTheColourItemsInFrontOfIt)
{
    auto expanded = [this](double r, double g, double b) {
        auto made = std::dynamic_pointer_cast<Effect::ExpandedColorFilter>(registry->createEffect(L"拡張色設定"));
        made->red.setValueAt(r, 0);
        made->green.setValueAt(g, 0);
        made->blue.setValueAt(b, 0);
        return made;
    };
    // A figure, its drawing, then the border (one colour item each).
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->color.fromString("00ff00");
    auto border = std::dynamic_pointer_cast<Effect::FrameLineFilter>(registry->createEffect(L"枠線"));
    auto drawing = registry->createEffect(L"標準描画");
    // The figure's colour is found past the drawing effect, and the border's in the effect right
    // after it. The last one follows the inversion, and neither lookup returns its values.
    object->effects = {figure, drawing, expanded(255, 0, 255), border, expanded(10, 20, 30), registry->createEffect(L"反転"),
                       expanded(1, 2, 3)};
    std::array<uint8_t, 3> rgb{};
    ASSERT_TRUE(Effect::ExpandedColorFilter::getItemColor(context, figure->color, rgb));
    EXPECT_EQ(rgb, (std::array<uint8_t, 3>{255, 0, 255}));
    ASSERT_TRUE(Effect::ExpandedColorFilter::getItemColor(context, border->color, rgb));
    EXPECT_EQ(rgb, (std::array<uint8_t, 3>{10, 20, 30}));
    // Only while the context takes extended colours.
    EXPECT_FLOAT_EQ(figure->color.getColor(&context)[0], 0.0f);
    // The same colour item is read twice: its own 00ff00 has red 0, and with the flag set the red
    // of 255 replaces it and reads as 1.
    context.extendedColor = 1;
    EXPECT_FLOAT_EQ(figure->color.getColor(&context)[0], 1.0f);

    // Separated by another filter, it gives nothing.
    object->effects = {figure, drawing, border, registry->createEffect(L"反転"), expanded(10, 20, 30)};
    EXPECT_FALSE(Effect::ExpandedColorFilter::getItemColor(context, border->color, rgb));
    EXPECT_FALSE(Effect::ExpandedColorFilter::getItemColor(context, figure->color, rgb));

    // Drawn through the worker, the figure takes the colour.
    auto drawn = std::make_shared<Effect::FigureLoad>();
    drawn->figure.value = 2; // "四角形"
    drawn->size.setValueAt(4, 0);
    drawn->color.fromString("00ff00");
    auto placed = place(*scene, 0, drawn, 0, 0);
    // Added behind what place() has already put on the object, so it follows the figure. Blue is
    // expected in place of the figure's green although the test sets no flag for this render.
    placed->effects.push_back(expanded(0, 0, 255));
    expectFrame(reference({{6, 2, 4, 4, {0, 0, 1, 1}}}), render(0), "extended colour");
}
