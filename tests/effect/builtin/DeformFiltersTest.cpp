// "極座標変換", "波紋", "ラスター" and "リサイズ" on the software device against
// their formulas on the CPU. Whole-texel passes (the raster) agree within
// 3e-3 (half floats); filtered samples carry a few bits of sub-texel
// precision, so sampled filters are checked on smoothly changing pictures
// within 2e-2.
#include "ResourceFilterFixture.h"
#include "SampleReference.h"

#include "effect/builtin/DeformFilters.h"
#include "resource/NoiseImage.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 3e-3f;
constexpr float SampledTolerance = 2e-2f;
constexpr double Pi = 3.141592653589793;
// The fixture's scene runs at 10 frames a second.
constexpr double SecondsPerFrame = 0.1;

class DeformFilters : public ResourceFilters {};

// ---- polar

Image cpuPolar(const Image& in, double e, double zoom, double angle, float twist)
{
    const double w = in.w, h = in.h;
    // The disc's circumference is twice the sum of width and height at 100 % zoom, and the hole's
    // width is added to the radius. For 16 × 8 with e 0 that is 24 / π = 7.64, so the side is
    // ⌈15.28⌉ = 16.
    const double R = zoom / 100 * (w + h) / Pi + e;
    while (angle < 0)
        angle += 360;
    // The added 3.5 π puts the seam straight up: there atan2 gives -π/2, phi is 4 π and x is a
    // whole number of widths, which wraps to 0. Straight down gives 3 π and so the middle column.
    const float pix = float(angle * 2 * Pi / 360 + 3.5 * Pi);
    // Twist is in turns and grows evenly from the rim inwards: nothing at r = R, and with e 0 the
    // full number of turns at the centre.
    const float pia = float(twist * 2 * Pi / (R - e));
    // A twisted pixel also crosses columns along its radius. This is the extra width in source
    // columns, held to one image width so that a strong twist cannot ask for more than the whole
    // row.
    const float pio = float(std::min(std::abs(double(pia) * w * 2 * std::sqrt(2.0) / (2 * Pi)), w));
    // Rows run outwards: r = R lands on y = h, r = 0 on y = -e. With e 4 and h 8 the radius is
    // 11.64, so y stays negative up to r = 4 · 11.64 / 12 = 3.88, which is the hole filled by the
    // border addressing.
    const float kx = float(w / (2 * Pi)), ky = float((h + e) / R), rs = float(R), off = float(e);
    const float W = float(w), H = float(h);
    const int side = int(std::ceil(2 * R));
    Image out{side, side, {}};
    auto sample = [&](float s, float t) { return sampleLinear(in, s, t, Address::Mirror, Address::Border); };
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) {
            const float dx = float(px) + 0.5f - rs, dy = float(py) + 0.5f - rs;
            const float r = std::hypot(dx, dy);
            const float phi = pix + pia * (rs - r) - std::atan2(dy, dx);
            float x = phi * kx;
            // The floor, unlike a truncation or fmod, also brings negative columns into 0 to W. A
            // strong negative twist such as -8 makes phi negative; a quarter width below zero
            // becomes three quarters.
            x -= W * std::floor(x / W);
            const float y = r * ky - off;
            // Source columns under one pixel's diagonal at this radius, plus the twist's share.
            // Holding r to at least 1 keeps the centre finite: for a width of 16 it gives 2.546 ·
            // 1.414 = 3.6 columns there, and about 0.51 at r = 7, where one sample will do.
            const float aa = kx * 1.41421356f / std::max(r, 1.0f) + pio;
            if (std::abs(aa) < 1.05f) {
                out.p.push_back(sample(x / W, y / H));
                continue;
            }
            // Roughly one filtered sample for every two columns, at most 16. A footprint of 3.6
            // gives ⌊1.8 + 1.5⌋ = 3.
            const int n = std::min(int(std::floor(std::abs(aa) * 0.5f + 1.5f)), 16);
            Pixel sum{};
            for (int i = 0; i < n; ++i) {
                // Samples sit in the middle of n equal parts of the footprint, so their mean stays
                // at x. With 3.6 columns and n = 3 the offsets are -1.2, 0 and 1.2.
                const float sx = (x + aa * ((float(i) + 0.5f) / float(n) - 0.5f)) / W;
                for (float dyRow : {-0.25f, 0.25f}) {
                    const Pixel s = sample(sx, (y + dyRow) / H);
                    for (size_t c = 0; c < 4; ++c)
                        sum[c] += s[c];
                }
            }
            // Each of the n columns was read at two rows, a quarter texel above and below, hence 2
            // n.
            for (float& c : sum)
                c /= float(2 * n);
            out.p.push_back(sum);
        }
    return out;
}

TEST_F(DeformFilters, PolarBendsTheImageIntoADisc)
{
    struct Case {
        float e, zoom, angle, twist;
    } cases[] = {
        {0, 100, 0, 0}, {4, 100, 0, 0}, {0, 150, 30, 0}, {0, 100, -30, 0}, {2, 120, 0, 1.5f}, {0, 100, 0, -8},
    };
    // The picture must be smooth: the filter's sub-texel precision would show as more than the
    // tolerance at a hard edge.
    const Image source = smooth(16, 8);
    for (const Case& c : cases) {
        const std::string what = "e " + std::to_string(c.e) + " zoom " + std::to_string(c.zoom) + " angle " +
                                 std::to_string(c.angle) + " twist " + std::to_string(c.twist);
        auto effect = make<PolarFilter>();
        effect->centerWidth.setValueAt(c.e, 0);
        effect->zoom.setValueAt(c.zoom, 0);
        effect->angle.setValueAt(c.angle, 0);
        effect->twist.setValueAt(c.twist, 0);
        auto result = runAt(effect, 0, upload(source));
        ASSERT_TRUE(result) << what;
        const Image expected = cpuPolar(source, c.e, c.zoom, c.angle, c.twist);
        // Along the seam, where the angle wraps, one sample may fall on
        // either side: compare away from it (the column right of the centre
        // going up) and from the centre, where the footprint is widest.
        const Image got = download(*result);
        // The loop below indexes the reference with the result's coordinates, and at() has no
        // bounds check, so a different width has to end the test here.
        ASSERT_EQ(got.w, expected.w) << what;
        const float mid = float(got.w) * 0.5f;
        for (int y = 0; y < got.h; ++y)
            for (int x = 0; x < got.w; ++x) {
                const float dx = float(x) + 0.5f - mid, dy = float(y) + 0.5f - mid;
                if (std::hypot(dx, dy) < 2.0f || (std::abs(dx) < 1.5f && dy < 0) || (std::abs(dy) < 1.5f))
                    continue;
                for (size_t ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(got.at(x, y)[ch], expected.at(x, y)[ch], SampledTolerance)
                        << what << " at " << x << ", " << y << " channel " << ch;
            }
    }
    // A 200 × 100 image at the defaults gives a square of ⌈600 / π⌉ and
    // moves the view centre to the middle.
    auto effect = make<PolarFilter>();
    ImagePointer big = std::make_unique<Media::ResourceBuffer>(200, 100);
    runAt(effect, 0, nullptr);
    // A centre other than zero beforehand makes the zero expected below tell that the filter
    // itself set it.
    context->view.centerX = 7;
    auto result = effect->filterVideo(*context, std::move(big));
    EXPECT_EQ(result->width, 191u);
    EXPECT_EQ(result->height, 191u);
    EXPECT_EQ(context->view.centerX, 0.0f);
    effect->zoom.setValueAt(800, 0);
    effect->centerWidth.setValueAt(2000, 0);
    expectExtremesRender(effect, "polar at its maxima");
}

// ---- ripple

struct RippleCase {
    float cx, cy, width, height, speed;
    int count, interval, amplifier, frame;
};

Image cpuRipple(const Image& in, const RippleCase& c)
{
    const float W = float(in.w), H = float(in.h);
    const float centre[2] = {W * 0.5f + c.cx, H * 0.5f + c.cy};
    // A whole wave takes twice the width in pixels, so width 3 repeats every 6 pixels. The height
    // is halved because cos - 1 spans 2.
    const float mx = float(1.0 / (double(c.width) * 2)), my = c.height * 0.5f;
    // How far the front has travelled in pixels: frame 5 at speed 40 is 0.5 s and 20 pixels.
    const float offset = float(c.frame * SecondsPerFrame * c.speed);
    // All three are counted in wave slots. An interval of 1 leaves one slot empty after each wave,
    // so three waves take 2 · 3 = 6 slots and appear in slots 0, 2 and 4.
    const int interval = c.interval + 1, num = interval * c.count, amp = interval * c.amplifier;
    Image out{in.w, in.h, {}};
    for (int py = 0; py < in.h; ++py)
        for (int px = 0; px < in.w; ++px) {
            const float p[2] = {float(px) + 0.5f, float(py) + 0.5f};
            const float dx = p[0] - centre[0], dy = p[1] - centre[1];
            const float r = std::hypot(dx, dy);
            const Pixel same = in.at(px, py);
            // The direction from the centre is undefined here and the height below is divided by
            // r, so the centre pixel is passed through.
            if (r == 0) {
                out.p.push_back(same);
                continue;
            }
            // Slots behind the front: positive inside the ring it has reached, negative ahead of
            // it.
            const float u = (offset - r) * mx;
            // The cast cuts towards zero, so negative values take one more off: -0.3 belongs to
            // slot -1, not to slot 0, which would put a wave ahead of the front.
            const int k = int(u) - (u < 0 ? 1 : 0);
            // A count of 0 means no limit, and waves then also stand ahead of the front. With two
            // waves of width 2 and the front at 20, slots 0 and 1 cover radii 12 to 20; a 14 × 12
            // picture reaches only 8.5, so the waves have already passed it.
            if ((num > 0 && (k < 0 || k >= num)) || k % interval != 0) {
                out.p.push_back(same);
                continue;
            }
            // This is a factor on the offset from the centre, so dividing by r makes the shift a
            // length in pixels. In the middle of a wave of height 2 it is -2 / r, and the sample
            // is taken 2 pixels nearer the centre; at both ends of the wave it is 0, so
            // neighbouring slots join without a step.
            float g = float((std::cos(2 * Pi * (u - float(k))) - 1) * my / r);
            // A positive amplifier of 2 scales slots 0 and 1 by 0 and 0.5, and later ones are at
            // full height. With -2 the factors are -1, -0.5 and then 0: the wave starts at full
            // height with its shift reversed and dies out.
            if (amp > 0 && k < amp)
                g *= float(k) / float(amp);
            else if (amp < 0)
                g = k < -amp ? g * (float(k) / float(-amp) - 1) : 0;
            out.p.push_back(sampleLinear(in, (p[0] + dx * g) / W, (p[1] + dy * g) / H));
        }
    return out;
}

TEST_F(DeformFilters, RippleRunsWavesOutFromTheCentre)
{
    // The last case expects the picture back as it was: the front is at 3800, a wave takes 800
    // pixels, so every pixel lies in slot 4, and with an interval of 100 only each 101st slot is
    // drawn.
    const RippleCase cases[] = {
        {0, 0, 3, 1.5f, 0, 0, 0, 0, 0},     // standing wave over the whole image
        {0, 0, 3, 1.5f, 0, 1, 0, 0, 0},     // no front yet: unchanged
        {1, -2, 2, 2, 40, 0, 0, 0, 3},      // moving, centre moved
        {0, 0, 2, 2, 40, 2, 0, 0, 5},       // two waves behind the front
        {0, 0, 1.5f, 1, 60, 3, 1, 0, 4},    // every other wave
        {0, 0, 2, 2, 40, 0, 0, 2, 4},       // heights ramped up
        {0, 0, 2, 2, 40, 0, 0, -2, 4},      // and down to nothing
        {0, 0, 400, -400, 2000, 100, 100, -100, 19}, // the extremes
    };
    const Image source = smooth(14, 12);
    for (const RippleCase& c : cases) {
        const std::string what = "width " + std::to_string(c.width) + " speed " + std::to_string(c.speed) +
                                 " count " + std::to_string(c.count) + " amplifier " + std::to_string(c.amplifier);
        auto effect = make<RippleFilter>();
        effect->centerX.setValueAt(c.cx, 0);
        effect->centerY.setValueAt(c.cy, 0);
        effect->width.setValueAt(c.width, 0);
        effect->height.setValueAt(c.height, 0);
        effect->speed.setValueAt(c.speed, 0);
        effect->count.value = c.count;
        effect->interval.value = c.interval;
        effect->amplifier.value = c.amplifier;
        auto result = runAt(effect, c.frame, upload(source));
        ASSERT_TRUE(result) << what;
        expectImage(cpuRipple(source, c), *result, what, SampledTolerance);
    }
    // Counts out of range, as an edited file may hold them, are held to it.
    auto effect = make<RippleFilter>();
    // The reference is given the held values, count 100 and interval 0. Its width 30, height 15
    // and speed 150 stand for the filter's defaults, as only the counts are set here; changing a
    // default means changing this line's reference too.
    effect->count.value = 1 << 30;
    effect->interval.value = -5;
    expectImage(cpuRipple(source, {0, 0, 30, 15, 150, 100, 0, 0, 2}), *runAt(effect, 2, upload(source)),
                "held counts", SampledTolerance);
    expectExtremesRender(make<RippleFilter>(), "ripple");
}

// ---- raster

float rasterWave(double q, double cycle, double lines, bool random, const std::vector<float>& noise)
{
    // Lines is the wave length in rows, and q is the row the wave is asked for.
    const float pi2 = float(2 * Pi / lines), divide = float(1 / lines);
    const float cyc = float(cycle);
    if (!random)
        return std::sin((float(q) + cyc) * pi2);
    // Random heights add three octaves of sines, each at three phases that drift at full, half and
    // quarter speed. The nine weights add up to 49, the divisor below, so the sum is a weighted
    // mean and stays within the range of the noise.
    const float weights[3][3] = {{16, 8, 4}, {8, 4, 2}, {4, 2, 1}};
    const float phases[3] = {float(q) + cyc, float(q) + 0.5f * cyc, float(q) + 0.25f * cyc};
    // The noise is read as rows of 256. A negative phase, as a negative period gives in time,
    // leaves a negative remainder in C++, and such a place counts as 0 instead of reading before
    // the table.
    auto N = [&](int x, int y) { return x < 0 || y < 0 ? 0.0f : noise[size_t(y * 256 + x)]; };
    float sum = 0;
    for (int f = 0; f < 3; ++f) {
        const float m = float(1 << f);
        const int i = f + 1;
        for (int k = 0; k < 3; ++k) {
            // Each octave and phase reads another part of the table: a row, a column or the
            // diagonal. The whole number makes the height constant over a stretch of the wave, so
            // it steps where the phase passes a multiple of the wave length divided by m.
            const int j = (int(m * phases[k] * divide) + i + 6 * k) % 256;
            const float a = k == 0 ? N(j, i) : k == 1 ? N(6 + i, j) : N(j, j);
            sum += a * std::sin(m * phases[k] * pi2) * weights[f][k] / 49;
        }
    }
    return sum;
}

Image cpuRaster(const Image& in, int amp, int lines, double period, bool vertical, bool random, bool keep,
                double seconds)
{
    const std::vector<float> noise = random ? Resource::NoiseImage::smooth() : std::vector<float>{};
    // The image grows by the amplitude on both ends of the shifted axis, so that no line is cut
    // off: amplitude 3 turns 12 × 10 into 18 × 10, or 12 × 16 when vertical.
    Image out{in.w + (!keep && !vertical ? 2 * amp : 0), in.h + (!keep && vertical ? 2 * amp : 0), {}};
    const double C = vertical ? in.w : in.h;
    // Whole wave lengths are added to keep the phase positive at the start without changing the
    // plain sine, and half the extent is taken off to put a zero crossing in the middle. For 10
    // rows and 8 lines it is 16 - 5 = 11, and row 5 gets the sine of 4 π. The period counts waves
    // a second.
    const double cycle = float(seconds * (period * lines) + lines * (std::floor(C / lines) + 1) - C * 0.5);
    const int offset = keep ? amp : 0;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const int along = vertical ? y : x, row = vertical ? x : y;
            const int start = along + offset - amp;
            // The waves of the rows before and after give the two ends of the stretch this pixel
            // averages, so a steep part of the wave is smeared and a flat one stays sharp.
            const float a = rasterWave(row - 1, cycle, lines, random, noise);
            const float b = rasterWave(row + 1, cycle, lines, random, noise);
            // The cast after adding a half cuts towards zero and is not symmetric: 2.3 becomes 2,
            // but -2.3 becomes -1. Another way of rounding would move lines by a whole texel. The
            // order is kept, so hi is never below lo and at least one texel is read.
            const int lo = int(std::min(a, b) * float(amp) + 0.5f), hi = int(std::max(a, b) * float(amp) + 0.5f);
            Pixel sum{};
            for (int s = start + lo; s <= start + hi; ++s) {
                // Texels outside the source are transparent yet still count in the divisor, so the
                // ends of a smeared line fade out.
                const Pixel t = vertical ? in.load(row, s) : in.load(s, row);
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += t[c];
            }
            for (float& c : sum)
                c /= float(hi - lo + 1);
            out.p.push_back(sum);
        }
    return out;
}

TEST_F(DeformFilters, RasterShiftsLinesAlongTheWave)
{
    struct Case {
        int amp, lines;
        float period;
        bool vertical, random;
        int frame;
    } cases[] = {
        {3, 8, 1, false, false, 0}, {3, 8, 1, true, false, 4},  {2, 5, -2.5f, false, false, 7},
        {4, 6, 1, false, true, 3},  {4, 6, 3, true, true, 9},    // random heights
        {2000, 2000, 40, false, false, 19},                       // the maxima
    };
    // Hard edges and partial alpha are fine here, since the filter reads whole texels and a line
    // moved by one texel would show clearly.
    const Image source = picture(12, 10);
    for (const Case& c : cases) {
        const std::string what = "amp " + std::to_string(c.amp) + " lines " + std::to_string(c.lines) +
                                 (c.vertical ? " vertical" : "") + (c.random ? " random" : "");
        auto effect = make<RasterFilter>();
        effect->amplitude.setValueAt(c.amp, 0);
        effect->range.setValueAt(c.lines, 0);
        effect->period.setValueAt(c.period, 0);
        effect->vertical.value = c.vertical;
        effect->random.value = c.random;
        auto result = runAt(effect, c.frame, upload(source));
        ASSERT_TRUE(result) << what;
        expectImage(cpuRaster(source, c.amp, c.lines, c.period, c.vertical, c.random, false,
                              c.frame * SecondsPerFrame),
                    *result, what, Tolerance);
    }
    // No amplitude or no wave length: the very image.
    auto effect = make<RasterFilter>();
    effect->amplitude.setValueAt(0, 0);
    auto image = upload(source);
    // The pointer is taken before the image is handed over; equal addresses then prove that no
    // copy or render took place.
    auto* raw = image.get();
    EXPECT_EQ(runAt(effect, 0, std::move(image)).get(), raw);
    expectExtremesRender(make<RasterFilter>(), "raster");
}

// ---- resize

TEST_F(DeformFilters, ResizeScalesByRatiosOrToPixels)
{
    // Sizes are rounded to the nearest pixel: a tenth of 16 is 1.6 and gives 2, while a hundredth
    // is 0.16 and gives 0, for which no image is expected.
    struct Case {
        float zoom, x, y;
        bool nearest, pixels;
        int w, h; // 0: no image
    } cases[] = {
        {200, 100, 100, false, false, 32, 20}, {50, 100, 100, false, false, 8, 5},
        {100, 25, 300, false, false, 4, 30},   {100, 10, 10, false, false, 2, 1}, // a tenth: 6 × 6 samples
        {100, 300, 60, true, false, 48, 6},    {100, 20, 7, false, true, 20, 7},  // pixel sizes
        {0, 100, 100, false, false, 0, 0},     {100, 1, 1, false, false, 0, 0},   // nothing left
    };
    const Image source = smooth(16, 10);
    for (const Case& c : cases) {
        const std::string what = "zoom " + std::to_string(c.zoom) + " x " + std::to_string(c.x) + " y " +
                                 std::to_string(c.y);
        auto effect = make<ResizeFilter>();
        effect->zoom.setValueAt(c.zoom, 0);
        effect->x.setValueAt(c.x, 0);
        effect->y.setValueAt(c.y, 0);
        effect->nearest.value = c.nearest;
        effect->pixels.value = c.pixels;
        auto result = runAt(effect, 0, upload(source));
        if (c.w == 0) {
            EXPECT_EQ(result, nullptr) << what;
            continue;
        }
        ASSERT_TRUE(result) << what;
        // Nearest sampling is checked where no sample lands on a texel's edge.
        const float f = c.zoom * 0.01f;
        // Output pixels per source pixel. The zoom applies to pixel sizes as well: 20 pixels from
        // 16 at 100 % is a ratio of 1.25.
        const float sx = c.pixels ? f * c.x / float(source.w) : f * c.x * 0.01f;
        const float sy = c.pixels ? f * c.y / float(source.h) : f * c.y * 0.01f;
        Image expected{c.w, c.h, {}};
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                if (c.nearest) {
                    // The centre of the output pixel is taken back into the source: column 0 of 48
                    // is 0.5 / 48 · 16 = 0.17, so texel 0. The minimum guards against a product
                    // that rounds up to the width itself.
                    expected.p.push_back(source.at(std::min(int(px / float(c.w) * float(source.w)), source.w - 1),
                                                   std::min(int(py / float(c.h) * float(source.h)), source.h - 1)));
                    continue;
                }
                // Positions follow the exact ratio, not the rounded size. At a tenth the two
                // columns look at 5 and 15 of 16; from the rounded width of 2 they would look at 4
                // and 12.
                const float ix = 1 / sx, iy = 1 / sy;
                expected.p.push_back(adaptiveSample(source, px * ix / float(source.w), py * iy / float(source.h),
                                                    ix / float(source.w), 0, 0, iy / float(source.h), ix, iy,
                                                    Address::Clamp, Address::Clamp));
            }
        expectImage(expected, *result, what, SampledTolerance);
    }
    // At 100 % the very image goes on.
    auto effect = make<ResizeFilter>();
    auto image = upload(source);
    auto* raw = image.get();
    EXPECT_EQ(runAt(effect, 0, std::move(image)).get(), raw);
    // Pixel sizes are exact.
    effect->pixels.value = true;
    // Zoom is left at its default, which has to be 100 % for these sizes to come out as set.
    effect->x.setValueAt(640, 0);
    effect->y.setValueAt(360, 0);
    auto sized = runAt(effect, 0, upload(source));
    EXPECT_EQ(sized->width, 640u);
    EXPECT_EQ(sized->height, 360u);
    effect->pixels.value = false;
    effect->x.setValueAt(10000, 0);
    effect->y.setValueAt(1, 0);
    expectExtremesRender(effect, "resize at the maximum");
}

} // namespace
