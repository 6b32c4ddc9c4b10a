#pragma once

// Filters on the software device against CPU references: small images as
// float pixels, a picture that shows edges, alpha and colour, comparison
// with a stated tolerance, and one object context to run an effect in.
#include "BuiltinFixture.h"

#include "edit/Object.h"
#include "render/FrameFixture.h"
#include "render/RenderObjectContext.h"
#include "support/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace FilterTest {

using Effect::ImagePointer;
using FrameFixture::Pixel;

struct Image {
    int w = 0, h = 0;
    std::vector<Pixel> p;

    Pixel at(int x, int y) const { return p[size_t(y * w + x)]; }
    // The texel at (x, y); transparent outside.
    Pixel load(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? Pixel{} : at(x, y); }
};

// A premultiplied picture with an opaque, a transparent and a
// half-covered part.
inline Image picture(int w, int h)
{
    Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float a = x < w / 2 ? 1.0f : (y % 2 ? 0.5f : 0.0f);
            image.p.push_back({a * 0.1f * float(x % 7), a * 0.15f * float(y % 5), a * 0.9f, a});
        }
    return image;
}

// An opaque picture whose colours change smoothly, so that a sample that
// lands one texel off changes little: for filters that cut positions to
// whole pixels.
inline Image smooth(int w, int h)
{
    Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.p.push_back({float(x) / float(w), float(y) / float(h), 0.5f, 1.0f});
    return image;
}

// Opaque colour ramps: red across, green down, blue in three steps.
inline Image ramps(int w, int h)
{
    Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.p.push_back({float(x) / float(w - 1), float(y) / float(h - 1), float((x + y) % 3) * 0.5f, 1.0f});
    return image;
}

// One box pass along an axis (0 horizontal) as the shaders define it.
inline Image boxPass(const Image& in, int axis, int r, int mode)
{
    if (r <= 0)
        return in;
    Image out = in;
    if (mode == 0)
        (axis == 0 ? out.w : out.h) += 2 * r;
    out.p.assign(size_t(out.w * out.h), Pixel{});
    const int first = mode == 0 ? -2 * r : -r, last = mode == 0 ? 0 : r;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            Pixel sum{};
            for (int k = first; k <= last; ++k) {
                int tx = x + (axis == 0 ? k : 0), ty = y + (axis == 1 ? k : 0);
                if (mode == 2) {
                    tx = std::clamp(tx, 0, in.w - 1);
                    ty = std::clamp(ty, 0, in.h - 1);
                } else if (tx < 0 || ty < 0 || tx >= in.w || ty >= in.h) {
                    continue;
                }
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += in.p[size_t(ty * in.w + tx)][c];
            }
            for (size_t c = 0; c < 4; ++c)
                out.p[size_t(y * out.w + x)][c] = sum[c] / float(2 * r + 1);
        }
    return out;
}

// The shared blur: two box passes per axis as its shaders take them.
inline Image cpuBlur(Image image, int size, float aspect, int mode)
{
    int v = size, h = size;
    if (aspect > 0) {
        const float f = (1.0f - aspect) * float(size);
        v = f < 1 ? 0 : int(f);
    } else if (aspect < 0) {
        const float f = (1.0f + aspect) * float(size);
        h = f < 1 ? 0 : int(f);
    }
    image = boxPass(image, 1, v - v / 2, mode);
    image = boxPass(image, 0, h - h / 2, mode);
    image = boxPass(image, 1, v / 2, mode);
    return boxPass(image, 0, h / 2, mode);
}

struct RadialResult {
    Image image;
    float shiftX = 0, shiftY = 0;
};

// The radial blur: the image and how far the view centre moves.
inline RadialResult cpuRadial(const Image& in, float amount, float x, float y, bool keep)
{
    if (amount <= 0)
        return {in};
    const double w = in.w, h = in.h;
    const double cx = w * 0.5 + x, cy = h * 0.5 + y, k = 100.0 / (100.0 - amount);
    double left = std::min(0.0, std::trunc(cx - k * cx - 0.5)), top = std::min(0.0, std::trunc(cy - k * cy - 0.5));
    double right = std::max(w, std::trunc(cx - (cx - w) * k + 0.5));
    double bottom = std::max(h, std::trunc(cy - (cy - h) * k + 0.5));
    const double gx = std::max(std::abs(left), std::abs(right - w)), gy = std::max(std::abs(top), std::abs(bottom - h));
    const int n = std::max(10, int(std::hypot(std::min(gx, w), std::min(gy, h))));
    RadialResult result;
    if (keep) {
        left = top = 0;
        right = w;
        bottom = h;
    } else {
        result.shiftX = -float((right - w + left) * 0.5);
        result.shiftY = -float((bottom - h + top) * 0.5);
    }
    const float step = amount * 0.01f / float(n);
    Image& out = result.image;
    out = {int(right - left), int(bottom - top), {}};
    for (int py = 0; py < out.h; ++py)
        for (int px = 0; px < out.w; ++px) {
            const float qx = float(px) + 0.5f + float(left), qy = float(py) + 0.5f + float(top);
            const float dx = float(cx) - qx, dy = float(cy) - qy;
            Pixel sum{};
            for (int i = 0; i < n; ++i) {
                const Pixel t = in.load(int(qx + float(i) * step * dx), int(qy + float(i) * step * dy));
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += t[c];
            }
            for (float& c : sum)
                c /= float(n);
            out.p.push_back(sum);
        }
    return result;
}

// A value as a half-float image holds it.
inline float asHalf(float value)
{
    const uint16_t half = ::Test::floatToHalf(value);
    return ::Test::halfToFloat(reinterpret_cast<const uint8_t*>(&half));
}

// The image as the GPU holds it once uploaded: for references whose
// formulas are steep enough to show the rounding.
inline Image asStored(Image image)
{
    for (Pixel& p : image.p)
        for (float& c : p)
            c = asHalf(c);
    return image;
}

inline ImagePointer upload(const Image& image)
{
    return FrameFixture::image(uint32_t(image.w), uint32_t(image.h), image.p);
}

inline Image download(Media::ResourceBuffer& image)
{
    return Image{int(image.width), int(image.height), FrameFixture::read(image)};
}

// Values above 1 (light, glows) are compared relative to their size, as
// half floats hold them.
inline void expectImage(const Image& expected, Media::ResourceBuffer& got, const std::string& what, float tolerance)
{
    ASSERT_EQ(int(got.width), expected.w) << what;
    ASSERT_EQ(int(got.height), expected.h) << what;
    const auto pixels = FrameFixture::read(got);
    for (size_t i = 0; i < pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(expected.p[i][c], pixels[i][c], tolerance * std::max(1.0f, std::abs(expected.p[i][c])))
                << what << " pixel (" << i % size_t(expected.w) << ", " << i / size_t(expected.w) << ") channel "
                << c;
}

// A registry of built-in effects and an object context to run them in.
class Filters : public BuiltinTest::BuiltinRegistry {
protected:
    template <typename T>
    std::shared_ptr<T> make()
    {
        return std::dynamic_pointer_cast<T>(registry->createEffect(T::Name));
    }

    // Runs an effect as the only filter of a fresh object; the context
    // stays for its view to be looked at.
    ImagePointer run(const std::shared_ptr<Effect::EffectBase>& effect, ImagePointer image)
    {
        auto object = std::make_shared<Edit::Object>(0, 0, 10);
        object->effects = {effect};
        context = std::make_unique<Render::RenderObjectContext>();
        context->bindObject(object);
        return effect->filterVideo(*context, std::move(image));
    }

    // Runs an effect on an image without pixels and on a fully transparent
    // one: neither may fail, and the transparent one stays transparent.
    void expectExtremesRender(const std::shared_ptr<Effect::EffectBase>& effect, const std::string& what)
    {
        ImagePointer empty = std::make_unique<Media::ResourceBuffer>(0, 0);
        EXPECT_NO_THROW(run(effect, std::move(empty))) << what;
        const Image clear{6, 4, std::vector<Pixel>(24, Pixel{})};
        ImagePointer result;
        ASSERT_NO_THROW(result = run(effect, upload(clear))) << what;
        if (!result)
            return;
        for (const Pixel& p : FrameFixture::read(*result)) {
            ASSERT_NEAR(p[3], 0.0f, 1e-3f) << what << " transparent stays transparent";
        }
    }

    std::unique_ptr<Render::RenderObjectContext> context;
};

} // namespace FilterTest
