// The shared box blur and "ぼかし" on the software device against a CPU
// box blur of the same taps. Intermediate images hold half floats, so
// pixels agree within 4e-3.
#include "FilterFixture.h"

#include "edit/Object.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "platform/gpu/Types.h"
#include "render/FrameFixture.h"
#include "render/RenderObjectContext.h"

#include <algorithm>
#include <cmath>

using namespace Effect;
using FilterTest::boxPass;
using FilterTest::cpuBlur;
using FilterTest::Image;
using FilterTest::picture;
using FrameFixture::Pixel;

namespace {

constexpr float Tolerance = 4e-3f;

void expectImage(const Image& expected, Media::ResourceBuffer& got, const std::string& what)
{
    FilterTest::expectImage(expected, got, what, Tolerance);
}

class Blur : public BuiltinTest::BuiltinRegistry {
protected:
    BokashiFilter& filter = registry->getDefaultEffect<BokashiFilter>();

    static ImagePointer upload(const Image& image) { return FrameFixture::image(image.w, image.h, image.p); }
};

TEST_F(Blur, BlurMatchesTheCpuBoxBlurAtSeveralRadii)
{
    struct Case {
        int size;
        float aspect;
        int mode;
    } cases[] = {
        // Radius sums below 6: passes that gather every tap.
        {1, 0, 0}, {2, 0, 1}, {3, 0.5f, 1}, {4, -1, 2}, {5, 1, 0},
        // Running sums from there on, both boxes of an axis in one pass
        // whatever the radii: small ones, and ones far beyond the image.
        {7, -0.3f, 2}, {9, 0, 1}, {10, 0.4f, 0}, {62, 0, 1}, {64, 0, 2},
        {99, 0, 1}, {100, 0, 0}, {120, 0.2f, 2},
    };
    const Image source = picture(9, 6);
    for (const Case& c : cases) {
        const std::string what = "size " + std::to_string(c.size) + " mode " + std::to_string(c.mode);
        auto result = filter.blur(upload(source), c.size, c.aspect, c.mode);
        expectImage(cpuBlur(source, c.size, c.aspect, c.mode), *result, what);
    }
}

// Lines much longer than the boxes: each end of the second box runs from
// before the line through its middle to beyond its end.
TEST_F(Blur, LongLinesMatchTheCpuBoxBlurInEachMode)
{
    const Image source = picture(48, 40);
    for (const int mode : {0, 1, 2}) {
        const std::string what = "mode " + std::to_string(mode);
        auto result = filter.blur(upload(source), 12, 0.25f, mode);
        expectImage(cpuBlur(source, 12, 0.25f, mode), *result, what);
    }
}

// The running-sum passes read their input as a storage image; an input in
// a format that cannot bind storage (32-bit floats) takes the pixel passes
// at any radius, with the same result.
TEST_F(Blur, InputsThatCannotBindStorageBlurAlike)
{
    const Image source = picture(9, 6);
    auto upload32 = [&source] {
        std::vector<float> rgba;
        for (const Pixel& p : source.p)
            rgba.insert(rgba.end(), p.begin(), p.end());
        auto buffer = std::make_unique<Media::ResourceBuffer>(0, 0);
        buffer->width = uint32_t(source.w);
        buffer->height = uint32_t(source.h);
        buffer->format = Platform::Gpu::Format::R32G32B32A32_FLOAT;
        const uint32_t pitch = uint32_t(source.w * 4 * sizeof(float));
        Platform::Gpu::SubresourceData init{rgba.data(), pitch, pitch * uint32_t(source.h)};
        buffer->createTexture2D(&init);
        return ImagePointer(std::move(buffer));
    };
    ASSERT_FALSE(ShaderFilter::canBindStorage(*upload32()));
    for (const int mode : {0, 2}) {
        const std::string what = "mode " + std::to_string(mode);
        auto result = filter.blur(upload32(), 10, 0.0f, mode);
        expectImage(cpuBlur(source, 10, 0.0f, mode), *result, what);
        result = filter.boxBlur(upload32(), 8, mode);
        expectImage(boxPass(boxPass(source, 1, 8, mode), 0, 8, mode), *result, "box " + what);
    }
}

TEST_F(Blur, BoxBlurRunsOnePassOfTheFullRadiusPerAxis)
{
    const Image source = picture(7, 5);
    for (auto [radius, mode] : {std::pair{2, 0}, std::pair{3, 1}, std::pair{199, 2}, std::pair{200, 2}}) {
        auto result = filter.boxBlur(upload(source), radius, mode);
        const Image expected = boxPass(boxPass(source, 1, radius, mode), 0, radius, mode);
        expectImage(expected, *result, "radius " + std::to_string(radius));
    }
}

TEST_F(Blur, NothingToBlurReturnsTheVeryImage)
{
    auto image = upload(picture(4, 4));
    Media::ResourceBuffer* raw = image.get();
    image = filter.blur(std::move(image), 0, 0.5f, 0);
    EXPECT_EQ(image.get(), raw);
    image = filter.boxBlur(std::move(image), 0, 1);
    EXPECT_EQ(image.get(), raw);
}

// "ぼかし" as a filter of an object's chain.
class BlurEffect : public Blur {
protected:
    ImagePointer run(const std::shared_ptr<EffectBase>& effect, ImagePointer image)
    {
        auto object = std::make_shared<Edit::Object>(0, 0, 10);
        object->effects = {effect};
        Render::RenderObjectContext context;
        context.bindObject(object);
        return effect->filterVideo(context, std::move(image));
    }

    std::shared_ptr<EffectBase> effect(double range, double light, bool fixed = false)
    {
        auto made = registry->createEffect(L"ぼかし");
        auto& blur = dynamic_cast<BokashiFilter&>(*made);
        blur.range.setValueAt(range, 0);
        blur.lightStrength.setValueAt(light, 0);
        blur.fixedSize.value = fixed;
        return made;
    }
};

TEST_F(BlurEffect, GrowsByTheRangeUnlessTheSizeIsFixed)
{
    const Image source = picture(10, 5);
    auto grown = run(effect(2, 0), upload(source));
    expectImage(cpuBlur(source, 2, 0, 0), *grown, "grown");
    auto kept = run(effect(2, 0, true), upload(source));
    expectImage(cpuBlur(source, 2, 0, 2), *kept, "fixed size");
    // 0.4 rounds to no light at all: the plain blur.
    auto plain = run(effect(3, 0.4), upload(source));
    expectImage(cpuBlur(source, 3, 0, 0), *plain, "light 0.4");
}

TEST_F(BlurEffect, LightStrengthBlursInExponentialSpace)
{
    // Without a range the light passes only clamp the colours to 0..1.
    Image bright{2, 1, {{1.5f, 0.25f, -0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}}};
    auto clamped = run(effect(0, 10), upload(bright));
    expectImage(Image{2, 1, {{1.0f, 0.25f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}}}, *clamped, "clamped");

    // With a range: exp, blur, log, each as the shaders define them; the
    // edges repeat so that no tap falls on the empty outside.
    const Image source = picture(6, 4);
    const float base = 5 * 0.15f + 1;
    Image lifted = source;
    for (Pixel& p : lifted.p)
        for (size_t c = 0; c < 3; ++c)
            p[c] = std::exp(std::clamp(p[c], 0.0f, 1.0f) * base + 1.0f);
    Image expected = cpuBlur(lifted, 2, 0, 2);
    for (Pixel& p : expected.p)
        for (size_t c = 0; c < 3; ++c)
            p[c] = (std::log(p[c]) - 1.0f) / base;
    auto lit = run(effect(2, 5, true), upload(source));
    ASSERT_EQ(int(lit->width), expected.w);
    // exp() of up to 6.75 in half floats: the log turns their relative
    // error of 1e-3 into an absolute one of about 1e-3 / base.
    expectImage(expected, *lit, "light 5");
}

} // namespace

namespace {

TEST_F(BlurEffect, GrownMarginsOfTheLightBlurReadTheExponentialBlack)
{
    // Growing, the taps beyond the image read transparent black of the
    // exponential space, (e, e, e, 0): every colour stays finite and the
    // margins fade to black, not to the logarithm of 0.
    const Image source = picture(6, 4);
    for (const auto& [range, light] : {std::pair{2, 5}, std::pair{3, 32}, std::pair{60, 12}}) {
        const float base = float(light) * 0.15f + 1;
        const float e = std::exp(1.0f);
        // Shifted so that the exponential black is 0, the CPU blur's own
        // outside; the box weights sum to 1, so the shift comes back whole.
        Image shifted = source;
        for (Pixel& p : shifted.p)
            for (size_t c = 0; c < 3; ++c)
                p[c] = std::exp(std::clamp(p[c], 0.0f, 1.0f) * base + 1.0f) - e;
        Image expected = cpuBlur(shifted, range, 0, 0);
        for (Pixel& p : expected.p)
            for (size_t c = 0; c < 3; ++c)
                p[c] = (std::log(p[c] + e) - 1.0f) / base;
        auto lit = run(effect(range, light), upload(source));
        const std::string what = "range " + std::to_string(range) + " light " + std::to_string(light);
        ASSERT_EQ(int(lit->width), expected.w) << what;
        ASSERT_EQ(int(lit->height), expected.h) << what;
        const Image got = FilterTest::download(*lit);
        for (const Pixel& p : got.p)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_TRUE(std::isfinite(p[c])) << what;
        // The corner is all margin: transparent black.
        EXPECT_NEAR(got.at(0, 0)[0], 0.0f, Tolerance) << what;
        expectImage(expected, *lit, what);
    }
}

} // namespace
