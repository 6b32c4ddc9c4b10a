// "グロー", "閃光" and "拡散光" on the software device against the CPU:
// the light extraction, streaks or soft glow, the radial burst and the
// diffused copy, each composited as the filters do. Sums of half-float
// images agree within 5e-3, relative above 1.
#include "FilterFixture.h"

#include "effect/builtin/LightFilters.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 5e-3f;

// Weighs each pixel by how far its luma passes the threshold, times the gain. Opaque grey 0.5 with
// threshold 0.3 and gain 2 has weight 0.4, so colour 0.2 and alpha 0.4. Colour is capped at the
// gain but alpha at 1, so bright light can hold colour above its alpha. A negative colour keeps
// the pixel's own hue.
Image extract(const Image& in, float threshold, float gain, int color)
{
    Image light = in;
    for (Pixel& p : light.p) {
        const float w = std::max(p[0] * 0.299f + p[1] * 0.587f + p[2] * 0.114f - threshold, 0.0f) * gain;
        p = {std::min(w * p[0], gain), std::min(w * p[1], gain), std::min(w * p[2], gain), std::min(w, 1.0f)};
        // Reads the alpha set just above, so a fixed light colour follows the extracted coverage
        // and stays within 0..1.
        if (color >= 0)
            p = {float(color >> 16 & 255) / 255 * p[3], float(color >> 8 & 255) / 255 * p[3],
                 float(color & 255) / 255 * p[3], p[3]};
    }
    return light;
}

// Draws `source` onto `target`, target pixel p taking source p + offset,
// with colour added and alpha over (light) or under (front).
enum class Mix { LightAdd, FrontAdd, Over };
// Callers centre one image on the other with (source - target) / 2, which is negative for a larger
// target: a source 9 wide in a target of 21 gives -6, so target pixel 6 reads source pixel 0.
void drawOffset(Image& target, const Image& source, int ox, int oy, Mix mix)
{
    for (int y = 0; y < target.h; ++y)
        for (int x = 0; x < target.w; ++x) {
            const Pixel s = source.load(x + ox, y + oy);
            Pixel& d = target.p[size_t(y * target.w + x)];
            if (mix == Mix::Over) {
                for (size_t k = 0; k < 4; ++k)
                    d[k] = s[k] + d[k] * (1 - s[3]);
                continue;
            }
            for (size_t k = 0; k < 3; ++k)
                d[k] += s[k];
            // Both forms equal s + d - s * d and differ only in rounding; two alphas of 0.5 give
            // 0.75.
            d[3] = mix == Mix::LightAdd ? s[3] + d[3] * (1 - s[3]) : s[3] * (1 - d[3]) + d[3];
        }
}

void cpuStreak(Image& target, const Image& light, float length, float ratio, float angle)
{
    // A ratio of 0 makes the cross arm's length 0, and that arm then adds nothing.
    if (!(length > 0))
        return;
    // One sample per pixel of length, but no more than the light's diagonal needs. Short streaks
    // take five: a length of 4 gives n = 4 and so 5 samples.
    const int n = int(std::ceil(std::min(std::hypot(float(light.w), float(light.h)), length)));
    const int samples = n < 6 ? 5 : n;
    const float a = angle * 0.017453292f;
    // The samples share out the full length, so the step exceeds one pixel when the diagonal
    // limits their number. Angle 0 steps straight down the image and 90 degrees steps to the left.
    const float sx = -std::sin(a) * length / float(samples), sy = std::cos(a) * length / float(samples);
    // Lines up the centres of the two images; the 0.5 added below puts each position at a pixel
    // centre.
    const float ox = float(light.w - target.w) * 0.5f, oy = float(light.h - target.h) * 0.5f;
    Image streak{target.w, target.h, {}};
    for (int y = 0; y < target.h; ++y)
        for (int x = 0; x < target.w; ++x) {
            const float qx = float(x) + 0.5f + ox, qy = float(y) + 0.5f + oy;
            Pixel sum{};
            float weights = 0;
            for (int i = 0; i < samples; ++i) {
                // Smoothstep fall-off: the first sample weighs 1, and sample 3 of 6 weighs 0.5.
                float s = std::clamp(float(samples - i) / float(samples), 0.0f, 1.0f);
                const float weight = s * s * (3 - 2 * s);
                auto add = [&](float px, float py) {
                    const Pixel t = light.load(int(px), int(py));
                    for (size_t k = 0; k < 4; ++k)
                        sum[k] += weight * t[k];
                    weights += weight;
                };
                add(qx + float(i) * sx, qy + float(i) * sy);
                // The centre is counted once, by the forward arm. With ratio 0 the backward
                // samples all land on the centre again and still add their weight, which brightens
                // the centre against the single arm.
                if (i > 0)
                    add(qx - float(i) * sx * ratio, qy - float(i) * sy * ratio);
            }
            // Dividing by the weights actually used makes this a mean, so an even light keeps its
            // level whatever the length. The first sample's weight of 1 keeps the divisor above
            // zero.
            for (float& c : sum)
                c /= weights;
            streak.p.push_back(sum);
        }
    // The streak is gathered from the light alone and drawn only when complete, so streaks drawn
    // earlier onto the target do not smear into this one.
    drawOffset(target, streak, 0, 0, Mix::LightAdd);
}

struct Glow {
    float strength, spread, angle, threshold, ratio;
    int blur, shape;
    bool lightOnly, keep;
    int color = -1;
};

Image cpuGlow(const Image& in, const Glow& c)
{
    // Strength 40 gives a gain of 12.8 for the streaks and 51.2 for the soft glow.
    float gain = c.strength * 0.01f * 32;
    const bool streaks = c.shape >= 1 && c.shape <= 6;
    if (!streaks)
        gain *= 4;
    const Image light = extract(in, c.threshold * 0.01f, gain, c.color);
    const int D = int(c.spread);
    // Room for the spread on every side, unless the size is kept: 9 by 7 with spread 6 becomes 21
    // by 19.
    Image T{c.keep ? in.w : in.w + 2 * D, c.keep ? in.h : in.h + 2 * D, {}};
    T.p.assign(size_t(T.w * T.h), Pixel{});
    // M is the length of the cross arm, 3.5 for spread 5 at ratio 70. The shapes that turn one
    // streak several times pass the share as the backward ratio instead.
    const float J = float(D), share = c.ratio * 0.01f, M = share * J, N = c.angle;
    switch (c.shape) {
    case 1: cpuStreak(T, light, J, 1, N); cpuStreak(T, light, M, 1, N + 90); break;
    // Three two-sided streaks make six rays, and the five turns of 72 degrees below make ten.
    case 2: for (float turn : {0.0f, 120.0f, -120.0f}) cpuStreak(T, light, J, share, N + turn); break;
    case 4: for (int k = 0; k < 5; ++k) cpuStreak(T, light, J, share, N + 72.0f * float(k)); break;
    case 6: cpuStreak(T, light, M, 1, N + 90); break;
    default: {
        // Blurs in two stages whose radii add up to the spread, 2 and 3 for a spread of 5. The
        // second starts from the first's result, and both are drawn, so the centre gets light from
        // each.
        const Image first = cpuBlur(light, D / 2, 0, 0);
        drawOffset(T, first, (first.w - T.w) / 2, (first.h - T.h) / 2, Mix::LightAdd);
        const int r = D - D / 2;
        const Image second = boxPass(boxPass(first, 1, r, 0), 0, r, 0);
        drawOffset(T, second, (second.w - T.w) / 2, (second.h - T.h) / 2, Mix::LightAdd);
    }
    }
    if (c.blur > 0) {
        const int mode = c.keep ? 1 : 0;
        T = boxPass(boxPass(T, 1, c.blur, mode), 0, c.blur, mode);
    }
    // The offset uses the target's size as it is after the blur, so the object stays centred if
    // that pass changed it.
    if (!c.lightOnly)
        drawOffset(T, in, (in.w - T.w) / 2, (in.h - T.h) / 2, Mix::FrontAdd);
    return T;
}

class LightFilters : public Filters {};

TEST_F(LightFilters, GlowMatchesTheCpuStreaksAndSoftGlow)
{
    const Glow cases[] = {
        {40, 6, 25, 30, 100, 1, 1, false, false},        // the default cross of four
        {20, 5, 10, 20, 50, 0, 2, true, false},          // six, backward half as long
        {30, 4, -40, 40, 0, 2, 4, false, true},          // ten, one-sided
        {30, 5, 90, 30, 70, 0, 6, false, false, 0x00ff80}, // a coloured line
        {10, 5, 0, 30, 100, 1, 0, false, false},         // the soft glow
        {10, 0, 0, 30, 100, 0, 0, false, true},          // no spread: the light twice
        {10, 4, 0, 30, 100, 0, 1, false, false},         // short streaks take five samples
    };
    const Image source = ramps(9, 7);
    for (const Glow& c : cases) {
        const std::string what = "shape " + std::to_string(c.shape) + " spread " + std::to_string(c.spread);
        auto effect = make<GlowFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->spread.setValueAt(c.spread, 0);
        effect->angle.setValueAt(c.angle, 0);
        effect->threshold.setValueAt(c.threshold, 0);
        effect->ratio.setValueAt(c.ratio, 0);
        effect->blur.setValueAt(c.blur, 0);
        effect->shape.value = c.shape;
        effect->lightOnly.value = c.lightOnly;
        effect->fixedSize.value = c.keep;
        if (c.color >= 0)
            effect->lightColor.setRGB(uint32_t(c.color));
        auto result = run(effect, upload(source));
        expectImage(cpuGlow(source, c), *result, what, Tolerance);
    }
}

TEST_F(LightFilters, FlashPlacesTheObjectOnItsBurst)
{
    // Blend 0 adds the object to the burst, 1 lays it over, and 2 leaves the burst alone, as
    // neither branch below draws then.
    struct Case {
        float strength, x, y;
        int blend;
        bool keep;
        int color = -1;
    } cases[] = {
        {100, 0, 0, 0, false}, {60, 3, -2, 1, false}, {40, 0, 0, 2, false, 0xff0000}, {100, -2, 1, 0, true},
    };
    const Image source = smooth(10, 8);
    for (const Case& c : cases) {
        const std::string what = "blend " + std::to_string(c.blend) + " strength " + std::to_string(c.strength);
        auto effect = make<FlashFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->x.setValueAt(c.x, 0);
        effect->y.setValueAt(c.y, 0);
        effect->blend.value = c.blend;
        effect->fixedSize.value = c.keep;
        if (c.color >= 0)
            effect->lightColor.setRGB(uint32_t(c.color));
        auto result = run(effect, upload(source));

        RadialResult burst = cpuRadial(source, 75, c.x, c.y, c.keep);
        Image expected = burst.image;
        for (Pixel& p : expected.p) {
            // Recolours from the burst's alpha before the strength scales all four channels, which
            // keeps colour and alpha in step.
            if (c.color >= 0)
                p = {float(c.color >> 16 & 255) / 255 * p[3], float(c.color >> 8 & 255) / 255 * p[3],
                     float(c.color & 255) / 255 * p[3], p[3]};
            if (c.strength < 100)
                for (float& v : p)
                    v *= c.strength * 0.01f;
        }
        // Centres the object on the burst, then takes back the burst's shift: widths 10 and 16
        // with a shift of 1 give -3 - 1 = -4.
        const int gx = int(std::lround(double(source.w - expected.w) * 0.5 - burst.shiftX));
        const int gy = int(std::lround(double(source.h - expected.h) * 0.5 - burst.shiftY));
        if (c.blend == 0)
            drawOffset(expected, source, gx, gy, Mix::FrontAdd);
        else if (c.blend == 1)
            drawOffset(expected, source, gx, gy, Mix::Over);
        expectImage(expected, *result, what, Tolerance);
        // The burst moves the view centre once, as the radial blur does.
        EXPECT_FLOAT_EQ(context->view.centerX, burst.shiftX) << what;
        EXPECT_FLOAT_EQ(context->view.centerY, burst.shiftY) << what;
    }
}

TEST_F(LightFilters, DiffusionLaysTheBlurredCopyOver)
{
    struct Case {
        float strength;
        int spread;
        bool keep;
    } cases[] = {{50, 3, false}, {80, 2, true}, {30, 0, false}, {100, 5, false}};
    const Image source = picture(9, 6);
    for (const Case& c : cases) {
        const std::string what = "spread " + std::to_string(c.spread);
        auto effect = make<DiffusionFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->spread.setValueAt(c.spread, 0);
        effect->fixedSize.value = c.keep;
        auto result = run(effect, upload(source));

        const Image blurred = cpuBlur(source, c.spread, 0, c.keep ? 1 : 0);
        const int dx = (blurred.w - source.w) >> 1, dy = (blurred.h - source.h) >> 1;
        Image expected{blurred.w, blurred.h, {}};
        // Starts from the untouched object placed on a canvas of the blurred size; the diffused
        // layer goes over it afterwards.
        for (int y = 0; y < blurred.h; ++y)
            for (int x = 0; x < blurred.w; ++x)
                expected.p.push_back(source.load(x - dx, y - dy));
        Image layer = blurred;
        const float level = c.strength * 0.01f;
        for (int y = 0; y < layer.h; ++y)
            for (int x = 0; x < layer.w; ++x) {
                Pixel& b = layer.p[size_t(y * layer.w + x)];
                const Pixel o = source.load(x + (source.w - blurred.w) / 2, y + (source.h - blurred.h) / 2);
                // Keeps the brighter of the blur and the object, the object first weighted by the
                // blur's alpha so that both are premultiplied alike. Blur 0.3 at alpha 0.5 against
                // object 0.8 gives 0.4, and a level of 0.5 makes that 0.2 with alpha 0.25.
                b = {std::max(b[0], o[0] * b[3]) * level, std::max(b[1], o[1] * b[3]) * level,
                     std::max(b[2], o[2] * b[3]) * level, b[3] * level};
            }
        drawOffset(expected, layer, 0, 0, Mix::Over);
        expectImage(expected, *result, what, Tolerance);
    }
}

TEST_F(LightFilters, ExtremesRender)
{
    auto glow = make<GlowFilter>();
    EXPECT_EQ(glow->shape.value, GlowFilter::Cross4);
    EXPECT_TRUE(glow->lightColor.unset);
    expectExtremesRender(glow, "glow");
    glow->spread.setValueAt(500, 0);
    glow->blur.setValueAt(50, 0);
    glow->strength.setValueAt(500, 0);
    // Runs through shapes 3 and 5 too, which the comparison with the CPU leaves out. The spread,
    // blur and strength set above stay in force for each shape.
    for (int shape = 0; shape <= 6; ++shape) {
        glow->shape.value = shape;
        expectExtremesRender(glow, "glow at its maxima, shape " + std::to_string(shape));
    }
    auto flash = make<FlashFilter>();
    expectExtremesRender(flash, "flash");
    flash->x.setValueAt(2000, 0);
    expectExtremesRender(flash, "flash far off");
    auto diffusion = make<DiffusionFilter>();
    diffusion->spread.setValueAt(500, 0);
    expectExtremesRender(diffusion, "diffusion at its maximum");
}

} // namespace
