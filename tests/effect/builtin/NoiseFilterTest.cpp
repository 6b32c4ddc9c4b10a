// "ノイズ" on the software device against its formula on the CPU over the
// same noise fields. The value noise reads whole texels, so the fractal
// types agree within 5e-3; "Type4" blends filtered samples with a few bits
// of sub-texel precision and agrees within 2e-2.
#include "ResourceFilterFixture.h"

#include "effect/builtin/NoiseFilter.h"
#include "resource/NoiseImage.h"
#include "system/HashRandom.h"

using namespace Effect;
using namespace FilterTest;

namespace {

// Computes the noise multiplier for each pixel on the CPU and compares the filter's rendered
// output with the source multiplied by it. cpuNoise turns a case's seed, speeds, periods and frame
// into field coordinates, samples them through fractal or NoiseField::linear, and returns one
// factor per pixel in row order, which applied then multiplies into the image. A case's frame has
// to reach both cpuNoise and runAt, because drift and change over time depend on it. The end
// points of strength and threshold are checked against fixed factors instead, without the noise
// formula.
constexpr float Tolerance = 5e-3f;
constexpr float SampledTolerance = 2e-2f;
constexpr float Pi = 3.14159265f;

// Strength and threshold are percentages, and cycleX and cycleY are field texels per image pixel.
// The cases are filled by position, so reordering the members would silently change every row of
// the table.
struct NoiseCase {
    float strength = 100, speedX = 0, speedY = 0, change = 0, cycleX = 1, cycleY = 1, threshold = 0;
    int seed = 0, mode = 0, type = 0, frame = 0;
};

// A square field of 256 by 256 values that repeats endlessly in both directions. The vector has to
// hold at least 65536 values, since lookups are not bounds-checked.
class NoiseField {
public:
    explicit NoiseField(std::vector<float> values) : v(std::move(values)) {}
    // Masking with 255 wraps negative coordinates too: x = -1 reads column 255, so drifting or
    // centred patterns need no special case.
    float at(int x, int y) const { return v[size_t((y & 255) * 256 + (x & 255))]; }
    // Bilinear sampling in normalised coordinates with texel centres at (i + 0.5) / 256. For s =
    // 0.5 / 256, x becomes 0 and the first column is read unblended.
    float linear(float s, float t) const
    {
        const float x = s * 256 - 0.5f, y = t * 256 - 0.5f;
        const float fx = std::floor(x), fy = std::floor(y);
        const int x0 = int(fx), y0 = int(fy);
        const float ax = x - fx, ay = y - fy;
        return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
               (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
    }
    std::vector<float> v;
};

// Interpolates between lattice values with cosine weights, which flatten out at the lattice points
// and so leave no creases there. The third axis has no data of its own: each whole z is the same
// field shifted diagonally by 79 texels. At az = 2.5 the slices shifted by 158 and 237 are mixed
// half and half.
float valueNoise(const NoiseField& n, float ax, float ay, float az)
{
    const float ix = std::floor(ax), iy = std::floor(ay), iz = std::floor(az);
    const float kx = (1 - std::cos(Pi * (ax - ix))) * 0.5f, ky = (1 - std::cos(Pi * (ay - iy))) * 0.5f,
                kz = (1 - std::cos(Pi * (az - iz))) * 0.5f;
    auto slice = [&](int z) {
        const int s = 79 * z, x = int(ix) + s, y = int(iy) + s;
        const float a = n.at(x, y) + (n.at(x + 1, y) - n.at(x, y)) * kx;
        const float b = n.at(x, y + 1) + (n.at(x + 1, y + 1) - n.at(x, y + 1)) * kx;
        return a + (b - a) * ky;
    };
    const float s0 = slice(int(iz)), s1 = slice(int(iz) + 1);
    return s0 + (s1 - s0) * kz;
}

// Sums six octaves from the finest to the coarsest. Each pass halves the sum so far and then the
// coordinates, so the last, broadest octave has weight 1 and the first only 1/32. With absolute
// set, each octave is folded to its magnitude before it is added.
float fractal(const NoiseField& n, float x, float y, float z, bool absolute)
{
    const float step[3] = {0.02734375f, 0.06640625f, 0.12109375f};
    float f = 0;
    for (int o = 0; o < 6; ++o) {
        const float v = valueNoise(n, x, y, z);
        f = f * 0.5f + (absolute ? std::abs(v) : v);
        x = x * 0.5f + step[0];
        y = y * 0.5f + step[1];
        z = z * 0.5f + step[2];
    }
    return f;
}

// The alpha the filter multiplies in at every pixel.
std::vector<float> cpuNoise(int w, int h, const NoiseCase& c)
{
    const NoiseField smoothField(Resource::NoiseImage::smooth()), ramp(Resource::NoiseImage::permutation());
    // The fixture's objects run at ten frames a second, so this is the time in seconds.
    const double t = c.frame * 0.1;
    // The two offsets come from successive states of one generator, so x1 has to be stepped before
    // x2 and used for the horizontal axis.
    const uint64_t x1 = System::HashRandom::step(System::HashRandom::seeding(c.seed, 0));
    const uint64_t x2 = System::HashRandom::step(x1);
    // Subtracting half the scaled width makes the period scale about the image centre. With w = 10
    // and cycleX = 0.5, 2.5 is taken off, and pixel 5 adds it back.
    const float ox = float(c.speedX * t * 30 + System::HashRandom::value(x1) * 256.0 - w * c.cycleX * 0.5);
    const float oy = float(c.speedY * t * 30 + System::HashRandom::value(x2) * 256.0 - h * c.cycleY * 0.5);
    const float acc = float(c.change * t * 3), level = c.strength * 0.01f, limit = c.threshold * 0.01f;
    // Stretches what remains above the threshold back to 0..1: at a limit of 0.1, a value of 0.55
    // becomes 0.5. The limit has to stay below 1 here, so a threshold of 100 is tested without
    // this function.
    const float ratio = 1 / (1 - limit);
    auto cut = [&](float n) { return std::clamp((n - limit) * ratio, 0.0f, 1.0f); };
    std::vector<float> alpha;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const float x = float(px) * c.cycleX + ox, y = float(py) * c.cycleY + oy;
            float a = 0;
            switch (c.type) {
            case 0: a = cut(fractal(smoothField, x, y, acc, false) + 0.5f); break;
            // With no threshold this is the exact complement of type 2, because both clamp the
            // same folded sum.
            case 1: a = cut(1 - 2 * fractal(smoothField, x, y, acc, true)); break;
            case 2: a = cut(2 * fractal(smoothField, x, y, acc, true)); break;
            case 3: {
                // Blends two diagonal shifts of the ramp field by the fraction of z: acc = 0.25
                // gives z = 2.5, so j = 2 and u = 0.5. The added 0.5 puts whole coordinates on
                // texel centres.
                const float z = 10 * acc, j = std::floor(z), u = z - j;
                const float A = ramp.linear((x + 79 * j + 0.5f) / 256, (y + 79 * j + 0.5f) / 256);
                const float B = ramp.linear((x + 79 * (j + 1) + 0.5f) / 256, (y + 79 * (j + 1) + 0.5f) / 256);
                // Unlike the other types, the threshold is only subtracted here, without the
                // stretch that cut applies.
                a = std::clamp(A + (B - A) * u - limit, 0.0f, 1.0f);
                break;
            }
            case 4:
                // The x / 256 term adds a full sine cycle every 128 field texels, which the
                // fractal then bends into uneven bands.
                a = cut(std::sin(4 * Pi * (0.5f - fractal(smoothField, x, y, acc, true) + x / 256)) * 0.5f + 0.5f);
                break;
            case 5:
                a = cut(std::sin(2 * Pi * std::sin(8 * Pi * fractal(smoothField, x, y, acc, false))) * 0.5f + 0.5f);
                break;
            }
            // Up to full strength the factor fades from 1 towards the noise, and beyond it the
            // noise itself fades to 0. For a = 0.4, levels 0.5, 1 and 1.5 give 0.7, 0.4 and 0.2;
            // both branches meet at level 1.
            alpha.push_back(level > 1 ? (2 - level) * a : (a - 1) * level + 1);
        }
    return alpha;
}

// Mode 0 scales all four channels, so the image becomes transparent. Other modes scale only the
// colours and keep the alpha, which darkens it.
Image applied(Image image, const std::vector<float>& alpha, int mode)
{
    for (size_t i = 0; i < image.p.size(); ++i)
        for (size_t c = 0; c < (mode == 0 ? 4u : 3u); ++c)
            image.p[i][c] *= alpha[i];
    return image;
}

class Noise : public ResourceFilters {};

TEST_F(Noise, MultipliesTheImageByTheNoise)
{
    NoiseCase cases[12];
    for (int type = 0; type < 6; ++type) {
        cases[type].type = type;
        cases[type].seed = type * 17;
        cases[type].change = 2;
        cases[type].frame = 3;
    }
    cases[6] = {50, 40, -20, 0, 0.5f, 2, 10, 3, 0, 0, 6};      // moving, half strength, a threshold
    cases[7] = {150, 0, 0, 1, 3, 0.25f, 30, 0, 1, 1, 4};       // beyond full strength, darkening
    cases[8] = {100, 0, 0, 0, 0, 0, 0, 100, 0, 2, 0};          // no period: one value everywhere
    cases[9] = {100, 800, 800, 800, 100, 100, 99.9f, 100, 1, 5, 19}; // near the maxima
    cases[10] = {100, 0, 0, 5, 1, 1, 0, 0, 1, 3, 7};            // the ramp, darkening
    // At this strength the factor stays between 0.999 and 1, so the image must come out almost
    // unchanged.
    cases[11] = {0.1f, 0, 0, 0, 1, 1, 0, 1, 0, 2, 0};
    const Image source = ramps(10, 8);
    for (const NoiseCase& c : cases) {
        const std::string what = "type " + std::to_string(c.type) + " strength " + std::to_string(c.strength) +
                                 " mode " + std::to_string(c.mode) + " seed " + std::to_string(c.seed);
        auto effect = make<NoiseFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->speedX.setValueAt(c.speedX, 0);
        effect->speedY.setValueAt(c.speedY, 0);
        effect->changeSpeed.setValueAt(c.change, 0);
        effect->cycleX.setValueAt(c.cycleX, 0);
        effect->cycleY.setValueAt(c.cycleY, 0);
        effect->threshold.setValueAt(c.threshold, 0);
        effect->seed.value = c.seed;
        effect->blendMode.value = c.mode;
        effect->type.value = c.type;
        auto result = runAt(effect, c.frame, upload(source));
        ASSERT_TRUE(result) << what;
        expectImage(applied(source, cpuNoise(source.w, source.h, c), c.mode), *result, what,
                    c.type == NoiseFilter::RampType ? SampledTolerance : Tolerance);
    }
}

// At these settings the pattern drops out: strength 0 gives factor 1 and strength 200 gives (2 -
// 2) * a = 0, whatever the noise. The results can therefore be stated without cpuNoise.
TEST_F(Noise, StrengthAndThresholdExtremes)
{
    const Image source = picture(6, 4);
    struct Case {
        float strength, threshold;
        int mode;
        float factor; // -1: black with the alpha kept
    } cases[] = {
        {0, 0, 0, 1}, {200, 0, 0, 0}, {100, 100, 0, 0}, {200, 0, 1, -1}, {100, 100, 1, -1},
    };
    for (const Case& c : cases) {
        auto effect = make<NoiseFilter>();
        effect->strength.setValueAt(c.strength, 0);
        effect->threshold.setValueAt(c.threshold, 0);
        effect->blendMode.value = c.mode;
        Image expected = source;
        for (Pixel& p : expected.p)
            for (size_t ch = 0; ch < 4; ++ch)
                p[ch] = c.factor >= 0 ? p[ch] * c.factor : (ch == 3 ? p[ch] : 0.0f);
        expectImage(expected, *runAt(effect, 0, upload(source)), "strength " + std::to_string(c.strength),
                    Tolerance);
    }
    // The pattern varies over the image, and the seed shifts it.
    const auto alpha = cpuNoise(16, 16, {});
    // These checks concern the CPU reference itself. If it were flat or ignored its seed, the
    // comparisons above would prove much less.
    EXPECT_GT(*std::max_element(alpha.begin(), alpha.end()) - *std::min_element(alpha.begin(), alpha.end()), 0.1f);
    NoiseCase seeded;
    seeded.seed = 5;
    EXPECT_NE(cpuNoise(16, 16, seeded), alpha);
    // The same seed gives the same pattern on another object.
    EXPECT_EQ(cpuNoise(4, 4, {}), cpuNoise(4, 4, {}));
    expectExtremesRender(make<NoiseFilter>(), "noise");
}

} // namespace
