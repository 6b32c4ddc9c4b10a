// "色調補正" and "色ずれ" on the software device against their formulas on
// the CPU. Colour correction agrees within 3e-3 (half floats, relative
// above 1); the colour shift samples bilinearly, whose weights the device
// holds to 8 bits, so it agrees within 1e-2 on a smooth picture.
#include "FilterFixture.h"

#include "effect/builtin/ColorFilters.h"

using namespace Effect;
using namespace FilterTest;

namespace {

// Recomputes two colour filters on the CPU and holds the rendered results against them. For each
// row of settings a test makes a fresh effect, sets its items, runs it over an uploaded source and
// hands the output to expectImage with the CPU picture made from the same source and settings.
// Pixels hold colour multiplied by alpha, so the correction divides alpha out before its formula
// and multiplies it back afterwards. The shift reference also grows the picture, so its margins
// have to match the filter's for the pixels to line up.
struct Correction {
    // Hue is in degrees; the others are percentages, with 100 as neutral.
    float brightness, contrast, hue, luminance, chroma;
    bool saturate;
};

Image cpuCorrect(const Image& in, const Correction& c)
{
    // Folds (colour + brightness - 1.5) * contrast + 0.5 into one scale and one offset. At
    // 100/100, k = 1 and b = 0; at 140/80, k = 0.8 and b = 0.42.
    const float k = c.contrast * 0.01f, b = (c.brightness * 0.01f - 1.5f) * k + 0.5f;
    const float h = c.hue * 0.017453292f, y = c.luminance * 0.01f, ch = c.chroma * 0.01f;
    // Neutral settings skip the YUV round trip because its rounded coefficients do not invert
    // exactly: pure red would come back with blue at about -0.0005. A hue of 3600 is ten full
    // turns but not 0, so it still takes the trip.
    const bool yuv = !(h == 0 && y == 1 && ch == 1);
    Image out = in;
    for (Pixel& p : out.p) {
        // Nearly transparent pixels keep their input value, which also avoids dividing by zero
        // alpha.
        if (p[3] < 0.001f)
            continue;
        float r = p[0] / p[3], g = p[1] / p[3], bl = p[2] / p[3];
        if (yuv) {
            const float Y = 0.299f * r + 0.587f * g + 0.114f * bl, U = -0.169f * r - 0.331f * g + 0.5f * bl,
                        V = 0.5f * r - 0.419f * g - 0.081f * bl;
            const float u = (U * std::cos(h) - V * std::sin(h)) * ch, v = (U * std::sin(h) + V * std::cos(h)) * ch;
            r = Y * y + 1.402f * v;
            g = Y * y - 0.344f * u - 0.714f * v;
            bl = Y * y + 1.772f * u;
        }
        Pixel q = {r * k + b, g * k + b, bl * k + b, p[3]};
        if (c.saturate)
            for (float& v : q)
                v = std::clamp(v, 0.0f, 1.0f);
        p = {q[0] * q[3], q[1] * q[3], q[2] * q[3], q[3]};
    }
    return out;
}

// Bilinear sampling at texture coordinates, transparent outside.
Pixel sample(const Image& in, float u, float v)
{
    const float x = u * float(in.w) - 0.5f, y = v * float(in.h) - 0.5f;
    // floor, not a plain cast, so that x = -0.5 gives column -1 and blends with the outside
    // instead of truncating to column 0.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    Pixel out{};
    for (size_t c = 0; c < 4; ++c)
        out[c] = (in.load(x0, y0)[c] * (1 - fx) + in.load(x0 + 1, y0)[c] * fx) * (1 - fy) +
                 (in.load(x0, y0 + 1)[c] * (1 - fx) + in.load(x0 + 1, y0 + 1)[c] * fx) * fy;
    return out;
}

Image cpuShift(const Image& in, float width, float angle, float strength, int type)
{
    const auto a = float(angle * 3.141592653589793 / 180.0);
    const float dx = -std::sin(a) * width, dy = std::cos(a) * width;
    // The margin is the shift rounded up to whole pixels. The 0.001 absorbs rounding: at 90
    // degrees and width 2 the cosine leaves dy near 1e-7, which would otherwise add a row above
    // and below.
    const float mx = std::max(0.0f, std::ceil(std::abs(dx) - 0.001f)), my = std::max(0.0f, std::ceil(std::abs(dy) - 0.001f));
    const float sx = dx / float(in.w), sy = dy / float(in.h);
    float offsets[3][2] = {};
    // type % 3 picks the two channels that move apart: red and green, red and blue, or green and
    // blue. The third keeps a zero offset.
    const int first[3] = {0, 0, 1}, second[3] = {1, 2, 2};
    offsets[first[type % 3]][0] = sx, offsets[first[type % 3]][1] = sy;
    offsets[second[type % 3]][0] = -sx, offsets[second[type % 3]][1] = -sy;
    Image out{in.w + 2 * int(mx), in.h + 2 * int(my), {}};
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            // Maps the output pixel's centre back to source pixels: with a margin of 2, x = 2
            // gives 0.5, the centre of source column 0.
            const float px = float(x) + 0.5f - mx, py = float(y) + 0.5f - my;
            const float u = px / float(in.w), v = py / float(in.h);
            Pixel s{};
            float m = 0;
            for (int c = 0; c < 3; ++c) {
                const Pixel t = sample(in, u + offsets[c][0], v + offsets[c][1]);
                s[size_t(c)] = t[size_t(c)];
                m += t[3];
            }
            m /= 3;
            // Types 0 to 2 scale the colours by the mean alpha of the three samples and types 3 to
            // 5 leave them, so the two groups differ wherever that mean is not 1.
            if (type / 3 == 0)
                for (int c = 0; c < 3; ++c)
                    s[size_t(c)] *= m;
            s[3] = m;
            // px and py sit on pixel centres because the margins are whole, so the unshifted pixel
            // is read without filtering.
            const Pixel o = in.load(int(std::floor(px)), int(std::floor(py)));
            Pixel r;
            for (size_t c = 0; c < 4; ++c)
                r[c] = o[c] + (s[c] - o[c]) * strength * 0.01f;
            out.p.push_back(r);
        }
    return out;
}

class ColorFilters : public Filters {};

TEST_F(ColorFilters, CorrectionMatchesItsFormula)
{
    const Correction cases[] = {
        {100, 100, 0, 100, 100, true},  // the identity
        {140, 80, 0, 100, 100, true},   {60, 150, 90, 120, 50, true},
        {200, 100, -30, 100, 100, false}, // above white stays
        {100, 100, 0, 0, 0, true},      // black in the object's shape
        {0, 200, 3600, 200, 200, false},
    };
    const Image source = picture(10, 6);
    for (const Correction& c : cases) {
        const std::string what = "brightness " + std::to_string(c.brightness) + " hue " + std::to_string(c.hue);
        auto effect = make<ColorFilter>();
        effect->brightness.setValueAt(c.brightness, 0);
        effect->contrast.setValueAt(c.contrast, 0);
        effect->hue.setValueAt(c.hue, 0);
        effect->luminance.setValueAt(c.luminance, 0);
        effect->chroma.setValueAt(c.chroma, 0);
        effect->saturate.value = c.saturate;
        auto result = run(effect, upload(source));
        expectImage(cpuCorrect(source, c), *result, what, 3e-3f);
    }
    expectExtremesRender(make<ColorFilter>(), "correction");
}

TEST_F(ColorFilters, ShiftMatchesTheBilinearSamples)
{
    struct Case {
        float width, angle, strength;
        int type;
    } cases[] = {{2, 90, 100, 0}, {1.5f, 30, 60, 1}, {3, -45, 100, 2}, {2, 0, 100, 3}, {0, 90, 100, 0}};
    Image source = smooth(10, 8);
    // Row 3, column 4; the colour is already multiplied by alpha, so it stands for (0.4, 0.2, 0.2)
    // at half cover.
    source.p[size_t(3 * 10 + 4)] = Pixel{0.2f, 0.1f, 0.1f, 0.5f}; // one half-covered pixel
    for (const Case& c : cases) {
        const std::string what = "type " + std::to_string(c.type) + " width " + std::to_string(c.width);
        auto effect = make<ColorShiftFilter>();
        effect->shift.setValueAt(c.width, 0);
        effect->angle.setValueAt(c.angle, 0);
        effect->strength.setValueAt(c.strength, 0);
        effect->kind.value = c.type;
        auto result = run(effect, upload(source));
        expectImage(cpuShift(source, c.width, c.angle, c.strength, c.type), *result, what, 1e-2f);
    }
    auto effect = make<ColorShiftFilter>();
    effect->shift.setValueAt(2000, 0);
    expectExtremesRender(effect, "shift at its maximum");
}

} // namespace
