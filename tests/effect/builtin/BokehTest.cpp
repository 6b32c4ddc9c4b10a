// "レンズブラー" on the software device against its formula on the CPU: the
// exponential space, the window weighted by the figure mask (taken from the
// same figure list), texel sums for small radii and filtered samples of a
// box-downscaled copy for large ones. The exponential values are stored as
// half floats and the filtered samples carry a few bits of sub-texel
// precision, so pixels agree within 1e-2.
#include "ResourceFilterFixture.h"
#include "SampleReference.h"

#include "effect/builtin/BokehFilter.h"
#include "resource/ResourceService.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 1e-2f;
// Transparent black in the exponential space: what lies beyond the image.
constexpr float ExpBlack = 2.718281828f;

// The box mean over t texels along one axis, edges clamped.
Image reduce(const Image& in, int t, int axis)
{
    Image out{axis == 0 ? (in.w + t - 1) / t : in.w, axis == 1 ? (in.h + t - 1) / t : in.h, {}};
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            Pixel sum{};
            for (int k = 0; k < t; ++k) {
                const Pixel p = axis == 0 ? in.at(std::min(x * t + k, in.w - 1), y)
                                          : in.at(x, std::min(y * t + k, in.h - 1));
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += p[c];
            }
            for (float& c : sum)
                c /= float(t);
            out.p.push_back(sum);
        }
    return out;
}

Image cpuBokeh(const Image& in, const std::vector<float>& mask, int size, bool keep)
{
    const int W = in.w, H = in.h, E = 2 * size + 1;
    Image out{keep ? W : W + 2 * size, keep ? H : H + 2 * size, {}};
    if (E <= BokehFilter::DirectDiameter) {
        const float ox = float(W - E - out.w) * 0.5f, oy = float(H + E - out.h) * 0.5f;
        for (int py = 0; py < out.h; ++py)
            for (int px = 0; px < out.w; ++px) {
                Pixel sum{};
                float weight = 0;
                for (int j = 0; j < E; ++j) {
                    const int y = int(std::trunc(float(py) + 0.5f + oy - 1.0f - float(j)));
                    for (int i = 0; i < E; ++i) {
                        const int x = int(std::trunc(float(px) + 0.5f + ox + float(i)));
                        const float m = mask[size_t(j * E + i)];
                        const bool outside = x < 0 || y < 0 || x >= W || y >= H;
                        const Pixel t = keep      ? in.at(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1))
                                        : outside ? Pixel{ExpBlack, ExpBlack, ExpBlack, 0}
                                                  : in.at(x, y);
                        for (size_t c = 0; c < 4; ++c)
                            sum[c] += m * t[c];
                        weight += m;
                    }
                }
                for (float& c : sum)
                    c /= weight;
                out.p.push_back(sum);
            }
        return out;
    }
    const int t = E / BokehFilter::DirectDiameter + 1, n = (E + t) / t;
    const float u = float(W - out.w) * 0.5f, v = float(H - out.h) * 0.5f;
    Image small = reduce(reduce(in, t, 1), t, 0);
    // A border of exponential black: sample the difference from it.
    if (!keep)
        for (Pixel& p : small.p)
            for (size_t c = 0; c < 3; ++c)
                p[c] -= ExpBlack;
    const float rx = 1.0f / float(W), ry = 1.0f / float(H), sx = float(t) / float(W), sy = float(t) / float(H);
    const float ox = u / float(W) - sx * float(n - 1) * 0.5f, oy = sy * float(n + 1) * 0.5f + v / float(H);
    const Address mode = keep ? Address::Clamp : Address::Border;
    for (int py = 0; py < out.h; ++py)
        for (int px = 0; px < out.w; ++px) {
            const float uvx = (float(px) + 0.5f) * rx + ox, uvy = (float(py) + 0.5f) * ry + oy;
            Pixel sum{};
            float weight = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const float m = mask[size_t(j * n + i)];
                    const Pixel s =
                        sampleLinear(small, uvx + float(i) * sx, uvy - float(j + 1) * sy, mode, mode);
                    for (size_t c = 0; c < 4; ++c)
                        sum[c] += m * s[c];
                    weight += m;
                }
            for (float& c : sum)
                c /= weight;
            if (!keep)
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += ExpBlack;
            out.p.push_back(sum);
        }
    return out;
}

Image toExp(Image image, float base)
{
    for (Pixel& p : image.p)
        for (size_t c = 0; c < 3; ++c)
            p[c] = asHalf(std::exp(std::clamp(p[c], 0.0f, 1.0f) * base + 1.0f));
    return image;
}

Image fromExp(Image image, float base)
{
    for (Pixel& p : image.p)
        for (size_t c = 0; c < 3; ++c)
            p[c] = (std::log(p[c]) - 1.0f) / base;
    return image;
}

class Bokeh : public ResourceFilters {
protected:
    std::vector<float> figureMask(int shape, int side)
    {
        auto mask = services->resources().figures.createFigureMask(shape, nullptr, uint32_t(side), uint32_t(side));
        return mask ? alphaOf(*mask) : std::vector<float>{};
    }
};

TEST_F(Bokeh, AveragesUnderTheFigureInTheExponentialSpace)
{
    struct Case {
        int size;
        float light;
        int shape;
        bool keep;
    } cases[] = {
        {0, 32, 1, false},   // only the exponential round trip: colours clamped
        {1, 32, 1, false},   {3, 0, 3, false}, {3, 60, 1, true}, // the light's extremes, a fixed size
        {5, 20, 6, false},   // the star
        {39, 32, 1, true},   // the widest direct window
        {40, 32, 1, false},  // the first downscaled one
        {45, 10, 4, true},   // downscaled, edges repeated
        {1000, 32, 1, true}, // the maximum
    };
    Image source = ramps(12, 10);
    source.p[5] = {1.5f, -0.2f, 0.5f, 1.0f}; // out of range: the exponential pass clamps it
    for (const Case& c : cases) {
        const std::string what = "size " + std::to_string(c.size) + " light " + std::to_string(c.light) +
                                 " shape " + std::to_string(c.shape);
        auto effect = make<BokehFilter>();
        effect->range.setValueAt(c.size, 0);
        effect->lightStrength.setValueAt(c.light, 0);
        effect->shape.value = c.shape;
        effect->fixedSize.value = c.keep;
        auto result = runAt(effect, 0, upload(source));
        ASSERT_TRUE(result) << what;
        const float base = c.light * 0.15f + 1.0f;
        Image bright = toExp(source, base);
        if (c.size > 0) {
            const int E = 2 * c.size + 1;
            const int side = E <= BokehFilter::DirectDiameter ? E : (E + E / BokehFilter::DirectDiameter + 1) /
                                                                        (E / BokehFilter::DirectDiameter + 1);
            bright = cpuBokeh(bright, figureMask(c.shape, side), c.size, c.keep);
        }
        expectImage(fromExp(bright, base), *result, what, Tolerance);
    }
}

TEST_F(Bokeh, ABrightPointSpreadsIntoTheFigureMirroredAcross)
{
    // One bright pixel on a dark ground under the triangle: the spread shape
    // is the mask turned left to right, upright.
    Image source{9, 9, std::vector<Pixel>(81, Pixel{0, 0, 0, 1})};
    source.p[4 * 9 + 4] = {1, 1, 1, 1};
    auto effect = make<BokehFilter>();
    effect->range.setValueAt(3, 0);
    effect->shape.value = 3;
    effect->fixedSize.value = true;
    const Image got = download(*runAt(effect, 0, upload(source)));
    const std::vector<float> mask = figureMask(3, 7);
    // Where the mask covers more, more of the point arrives.
    int compared = 0;
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) {
            const float m = mask[size_t(j * 7 + i)];
            const Pixel p = got.at(4 + 3 - i, 4 - 3 + j);
            if (m < 0.01f) {
                EXPECT_LT(p[0], 0.05f) << "mask " << i << ", " << j;
                ++compared;
            } else if (m > 0.99f) {
                EXPECT_GT(p[0], 0.05f) << "mask " << i << ", " << j;
                ++compared;
            }
        }
    EXPECT_GT(compared, 20);
}

TEST_F(Bokeh, ExtremesRender)
{
    auto effect = make<BokehFilter>();
    expectExtremesRender(effect, "defaults");
    effect->shape.value = 100000; // no such figure: the image stays
    const Image source = ramps(5, 4);
    expectImage(source, *runAt(effect, 0, upload(source)), "no figure", Tolerance);
}

} // namespace
