// "ディスプレイスメントマップ" on the software device against its formula on
// the CPU: the map sampled at the four corners of each pixel's footprint,
// the moved footprint averaged. Map samples and the footprint's samples are
// filtered with a few bits of sub-texel precision; on a smoothly changing
// picture pixels agree within 2e-2.
#include "CachedMask.h"
#include "SampleReference.h"

#include "effect/EffectEvent.h"
#include "effect/builtin/DisplacementFilter.h"

using namespace Effect;
using namespace FilterTest;

namespace {

constexpr float Tolerance = 2e-2f;
constexpr double Pi = 3.141592653589793;

// An opaque map whose red rises across and green falls down.
Image rampMap(int w, int h)
{
    Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.p.push_back({0.3f + 0.4f * float(x) / float(w - 1), 0.6f - 0.3f * float(y) / float(h - 1), 0, 1});
    return image;
}

// The cases below fill this by position, so the order of the fields matters. The default size of 8
// equals the longer side of the 8 × 8 map, which is then used unscaled.
struct Case {
    int method = 0;
    float moveX = 0, moveY = 0, scale = 0, scaleAspect = 0, rotation = 0;
    float x = 0, y = 0, angle = 0, size = 8, aspect = 0;
    int blur = 0;
    bool fit = false;
};

float gain(double g)
{
    return float(g > 0 ? 2.0 / (g + 1.0) - 2.0 : -2.0 * g);
}

Image cpuDisplace(const Image& src, Image map, const Case& c)
{
    const int s = int(std::lround(c.size));
    const double k = c.aspect * 0.01;
    // An aspect of 100 % or more either way would leave a side of zero length, by which the map
    // position is divided. A fitted map ignores the aspect but still needs a size.
    if (s <= 0 || (!c.fit && (k <= -1 || k >= 1)))
        return src;
    // Taken before the blur, which enlarges the map. An 8 × 8 map at size 8 keeps the ratio 1, and
    // a blur of 2 then makes it cover 12 × 12 pixels instead of being squeezed back into 8.
    const float ratio = float(s) / float(std::max(map.w, map.h));
    if (c.blur > 0)
        map = cpuBlur(map, c.blur, 0, 0);
    float e = float(src.w), f = float(src.h);
    if (!c.fit) {
        e = float(map.w) * ratio;
        f = float(map.h) * ratio;
        if (k > 0)
            e *= float(1 - k);
        else if (k < 0)
            f *= float(1 + k);
    }
    float lx = 0, ly = 0;
    if (c.method == 0) {
        // Doubled because a full channel is only 0.5 above neutral: 0.5 · 2 · moveX is exactly
        // moveX.
        lx = 2 * c.moveX;
        ly = 2 * c.moveY;
    } else if (c.method == 1) {
        const double u = c.scale * 0.01, v = c.scaleAspect * 0.01;
        // The aspect weakens one axis and leaves the other: scale 20 with aspect 50 uses 0.1
        // across, a gain of -0.182, and 0.2 down, a gain of -0.333.
        lx = gain(v > 0 ? u * (1 - v) : u);
        ly = gain(v < 0 ? u * (1 + v) : u);
    } else {
        // A rotation of 100 is one full turn at full red: 0.5 · -4 π = -2 π.
        lx = float(c.rotation * 0.01 * -4 * Pi);
    }
    const float S = float(std::sin(c.angle * Pi / 180)), C = float(std::cos(c.angle * Pi / 180));
    const float W = float(src.w), H = float(src.h);
    Image out{src.w, src.h, {}};
    for (int py = 0; py < src.h; ++py)
        for (int px = 0; px < src.w; ++px) {
            const float p[2] = {float(px) + 0.5f, float(py) + 0.5f};
            // The position from the map's centre, which is also the pivot for scaling and turning.
            const float q[2] = {p[0] - W * 0.5f - c.x, p[1] - H * 0.5f - c.y};
            const float hx = q[0] + 0.5f, hy = q[1] + 0.5f;
            // The pixel turned back into the map's own axes. Without an angle the halves cancel
            // and q / e + 0.5 is left, so the map's centre falls on 0.5.
            const float tx = (hx * C + hy * S - 0.5f) / e + 0.5f, ty = (-hx * S + hy * C - 0.5f) / f + 0.5f;
            float d[4][2];
            const float corner[4][2] = {{0, 0}, {1 / e, 0}, {0, 1 / f}, {1 / e, 1 / f}};
            for (int i = 0; i < 4; ++i) {
                const Pixel m = sampleLinear(map, tx + corner[i][0], ty + corner[i][1]);
                // The map is premultiplied, so neutral is half of its alpha. Transparent parts
                // give 0 and move nothing; opaque red of 0.7 gives 0.2.
                d[i][0] = m[0] - m[3] * 0.5f;
                d[i][1] = m[1] - m[3] * 0.5f;
            }
            float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
            for (int i = 0; i < 4; ++i) {
                float r[2];
                // Turning moves each corner of the pixel by its own angle, so the box is already 1
                // wide where the angle is 0. The other methods use the bare map values, and an
                // even map gives them a box of no width.
                if (c.method == 2) {
                    const float th = d[i][0] * lx;
                    const float cx = q[0] + float(i % 2), cy = q[1] + float(i / 2);
                    r[0] = cx * std::cos(th) - cy * std::sin(th) - hx;
                    r[1] = cx * std::sin(th) + cy * std::cos(th) - hy;
                } else {
                    r[0] = d[i][0];
                    r[1] = d[i][1];
                }
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::min(lo[a], r[a]);
                    hi[a] = std::max(hi[a], r[a]);
                }
            }
            // The box is scaled after it is found. A negative gain or position swaps its ends,
            // which leaves the centre right but makes the widths negative, hence the absolute
            // values given to the sampler.
            if (c.method != 2) {
                const float len[2] = {lx, ly};
                for (int a = 0; a < 2; ++a) {
                    lo[a] *= len[a];
                    hi[a] *= len[a];
                    if (c.method == 1) {
                        lo[a] *= q[a];
                        hi[a] *= q[a];
                    }
                }
            }
            const float cx = p[0] + (lo[0] + hi[0]) * 0.5f, cy = p[1] + (lo[1] + hi[1]) * 0.5f;
            const float wx = hi[0] - lo[0], wy = hi[1] - lo[1];
            out.p.push_back(
                adaptiveSample(src, cx / W, cy / H, wx / W, 0, 0, wy / H, std::abs(wx), std::abs(wy)));
        }
    return out;
}

class Displacement : public Filters {
protected:
    CachedMask masks;
};

TEST_F(Displacement, MovesScalesAndTurnsByTheMap)
{
    const Case cases[] = {
        {0, 3, -2},                                          // moved
        {0, 1.5f, 1, 0, 0, 0, 2, -1, 30, 10},                // the map moved, turned and enlarged
        {1, 0, 0, 20, 50},                                   // scaled about the map centre
        {1, 0, 0, -30, -40},                                 // grown
        {2, 0, 0, 0, 0, 10},                                 // turned
        {0, 2, 2, 0, 0, 0, 0, 0, 0, 8, 50},                  // a narrowed map
        {0, 2, 2, 0, 0, 0, 0, 0, 0, 8, 0, 2},                // a blurred map grows
        {0, 2, -2, 0, 0, 0, 0, 0, 0, 8, 100, 0, true},       // fitted: the ratio ignored
        {0, 40, 0},                                          // wide footprints take grids of samples
        {0, 2, 2, 0, 0, 0, 0, 0, 0, 0},                      // no size: untouched
        {0, 2, 2, 0, 0, 0, 0, 0, 0, 8, 100},                 // no width: untouched
        {0, 5000, -5000, 0, 0, 0, 0, 0, 0, 4000},            // the maxima
    };
    const Image source = smooth(16, 12);
    const Image map = rampMap(8, 8);
    for (const Case& c : cases) {
        const std::string what = "method " + std::to_string(c.method) + " move " + std::to_string(c.moveX) +
                                 " scale " + std::to_string(c.scale) + " size " + std::to_string(c.size) +
                                 " aspect " + std::to_string(c.aspect);
        auto effect = std::dynamic_pointer_cast<DisplacementFilter>(registry->createEffect(DisplacementFilter::Name));
        effect->method.value = c.method;
        effect->moveX.setValueAt(c.moveX, 0);
        effect->moveY.setValueAt(c.moveY, 0);
        effect->scale.setValueAt(c.scale, 0);
        effect->scaleAspect.setValueAt(c.scaleAspect, 0);
        effect->rotation.setValueAt(c.rotation, 0);
        effect->x.setValueAt(c.x, 0);
        effect->y.setValueAt(c.y, 0);
        effect->angle.setValueAt(c.angle, 0);
        effect->size.setValueAt(c.size, 0);
        effect->aspect.setValueAt(c.aspect, 0);
        effect->blur.setValueAt(c.blur, 0);
        effect->fitImage.value = c.fit;
        auto result = masks.run(effect, effect->map, map, upload(source));
        ASSERT_TRUE(result) << what;
        expectImage(cpuDisplace(source, map, c), *result, what, Tolerance);
    }
}

TEST_F(Displacement, PureRedMovesTheContentAndAFullTurnChangesNothing)
{
    // Inside the map, away from its transparent border.
    const Image red{16, 16, std::vector<Pixel>(256, Pixel{1, 0, 0, 1})};
    const Image source = smooth(80, 6);
    auto effect = make<DisplacementFilter>();
    effect->moveX.setValueAt(50, 0);
    effect->blur.setValueAt(0, 0);
    effect->fitImage.value = true;
    const Image moved = download(*masks.run(effect, effect->map, red, upload(source)));
    // Fitted over 80 pixels, a map texel is 5 wide. From x = 4 on, filtering stays clear of the
    // map's outer half texel, and the bound keeps the moved position inside the source.
    for (int x = 4; x + 50 < 80; x += 5)
        EXPECT_NEAR(moved.at(x, 3)[0], source.at(x + 50, 3)[0], 5e-3f) << x;

    effect->method.value = DisplacementFilter::Rotate;
    effect->rotation.setValueAt(100, 0);
    const Image turned = download(*masks.run(effect, effect->map, red, upload(source)));
    for (int y = 1; y < 5; ++y)
        for (int x = 4; x < 76; ++x)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(turned.at(x, y)[c], source.at(x, y)[c], Tolerance) << "a full turn at " << x << ", " << y;

    // Changing the method shows only its gains.
    EffectEvent changed;
    changed.code = EffectEvent::ItemChanged;
    changed.argument = static_cast<EffectItem*>(&effect->method);
    // The method is still Rotate from above, so the move values are to be hidden and the rotation
    // shown.
    EXPECT_FALSE(effect->notifyEvent(changed));
    EXPECT_TRUE(effect->moveX.hidden);
    EXPECT_FALSE(effect->rotation.hidden);
    expectExtremesRender(make<DisplacementFilter>(), "displacement");
}

} // namespace
