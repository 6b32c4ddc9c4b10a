// "インターレース解除" against its row rule on the CPU (within 3e-3), and
// the filters that change only the view: "フェード" at the frames of an
// object, "カメラ制御オプション" and "振動".
#include "FilterFixture.h"

#include "edit/Scene.h"
#include "effect/builtin/DeinterlaceFilter.h"
#include "effect/builtin/ViewFilters.h"

using namespace Effect;
using namespace FilterTest;

namespace {

// Builds the expected picture. Types 0 and 1 keep the rows whose parity equals the type and
// replace the others with the mean of the rows above and below; type 2 blends every row at weights
// 1, 2, 1.
Image cpuDeinterlace(const Image& in, int type)
{
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            // Neighbours are clamped to the picture and read from the untouched input, so row 0 of
            // type 1 becomes the mean of rows 0 and 1.
            const Pixel c = in.at(x, y), above = in.at(x, std::max(y - 1, 0)), below = in.at(x, std::min(y + 1, in.h - 1));
            Pixel& o = out.p[size_t(y * in.w + x)];
            for (size_t k = 0; k < 4; ++k)
                o[k] = type == 2 ? (2 * c[k] + above[k] + below[k]) * 0.25f
                                 : y % 2 != type ? (above[k] + below[k]) * 0.5f : c[k];
        }
    return out;
}

class SmallFilters : public Filters {};

TEST_F(SmallFilters, DeinterlaceRebuildsTheOtherField)
{
    // With a height of 1 both neighbours are the row itself, so each type must return the source
    // unchanged.
    for (const Image& source : {picture(5, 6), picture(4, 1)})
        for (int type = 0; type < 3; ++type) {
            auto effect = make<DeinterlaceFilter>();
            effect->method.value = type;
            expectImage(cpuDeinterlace(source, type), *run(effect, upload(source)),
                        "type " + std::to_string(type) + " height " + std::to_string(source.h), 3e-3f);
        }
    expectExtremesRender(make<DeinterlaceFilter>(), "deinterlace");
}

TEST_F(SmallFilters, FadeScalesTheViewAlphaAtTheEnds)
{
    Edit::Scene scene{0, 0};
    scene.videoRate = 30;
    scene.videoScale = 1;
    // At 30 frames a second 0.5 s is 15 frames. Frame 6 gives 6 / 15 = 0.4; frame 15 is fully in
    // but 14 frames from the last one, hence 14 / 15. With 2 s fades the ends give 15 / 60 and 14
    // / 60, and the expected value is the smaller, not their product.
    struct Case {
        float in, out;
        int frame;
        float alpha;
    } cases[] = {
        {0.5f, 0.5f, 0, 0.0f},         {0.5f, 0.5f, 15, 14.0f / 15.0f}, {0.5f, 0.5f, 29, 0.0f},
        {0.5f, 0.5f, 6, 0.4f},         {0, 0, 0, 1.0f},                // no fade
        {2.0f, 2.0f, 15, 14.0f / 60.0f}, // overlapping: the smaller wins
    };
    for (const Case& c : cases) {
        auto effect = make<FadeFilter>();
        effect->fadeIn.setValueAt(c.in, 0);
        effect->fadeOut.setValueAt(c.out, 0);
        auto object = std::make_shared<Edit::Object>(0, 0, 29);
        object->effects = {effect};
        Render::RenderObjectContext context;
        context.scene = &scene;
        context.frame = c.frame;
        context.time = c.frame;
        // Starting from 0.8 instead of 1 shows that the fade multiplies the alpha already there
        // and doesn't overwrite it.
        context.view.alpha = 0.8f;
        context.bindObject(object);
        auto image = upload(picture(3, 2));
        // Taken before the move empties the pointer, to check that the very same image comes back.
        auto* raw = image.get();
        EXPECT_EQ(effect->filterVideo(context, std::move(image)).get(), raw);
        EXPECT_NEAR(context.view.alpha, 0.8f * c.alpha, 1e-5f) << "frame " << c.frame << " in " << c.in;
    }
}

TEST_F(SmallFilters, CameraOptionSetsTheView)
{
    auto effect = make<CameraOption>();
    effect->orientation.value = 3;
    effect->hideBackFaces.value = true;
    auto result = run(effect, upload(picture(2, 2)));
    EXPECT_EQ(context->view.orientation, 3);
    EXPECT_EQ(context->view.hideBackFaces, 1);
    EXPECT_EQ(result->width, 2u);
}

// The view position "振動" leaves at a frame of an object on a layer.
std::array<float, 3> shaken(const std::shared_ptr<QuakeFilter>& effect, int frame, int layer = 0)
{
    Edit::Scene scene{0, 0};
    scene.videoRate = 30;
    scene.videoScale = 1;
    // The object starts at frame 10, so callers pass 10 + k for the k-th frame of the shake.
    auto object = std::make_shared<Edit::Object>(layer, 10, 60);
    object->effects = {effect};
    Render::RenderObjectContext context;
    context.scene = &scene;
    context.layer = layer;
    context.frame = frame;
    context.time = frame;
    context.bindObject(object);
    effect->filterVideo(context, nullptr);
    return {context.view.positionX, context.view.positionY, context.view.positionZ};
}

TEST_F(SmallFilters, ShakeSwingsByItsPeriod)
{
    auto plain = make<QuakeFilter>();
    plain->randomStrength.value = false;
    plain->period.setValueAt(4, 0);
    plain->z.setValueAt(-20, 0);
    const float s = std::sin(3.14159265f / 4);
    // One swing lasts the period of 4 frames and the next has the opposite sign, so the wave is
    // sin(pi * k / 4) and repeats after 8 frames.
    const float w[8] = {0, s, 1, s, 0, -s, -1, -s};
    for (int k = 0; k < 8; ++k) {
        const auto offset = shaken(plain, 10 + k);
        EXPECT_NEAR(offset[0], 10 * w[k], 1e-4f) << "frame " << k;
        EXPECT_NEAR(offset[2], -20 * w[k], 1e-4f) << "frame " << k;
    }
    // A period of one frame without random strength never leaves the place.
    plain->period.setValueAt(1, 0);
    EXPECT_NEAR(shaken(plain, 13)[0], 0.0f, 1e-4f);

    // Random strength: the same frame twice shakes alike, another layer
    // differently, and within a swing only the wave changes.
    auto random = make<QuakeFilter>();
    random->period.setValueAt(4, 0);
    EXPECT_EQ(shaken(random, 15), shaken(random, 15));
    EXPECT_NE(shaken(random, 15, 0), shaken(random, 15, 3));
    // Frames 5 and 6 of the object both lie in its second swing (5 / 4 and 6 / 4 truncate to 1).
    // Dividing x by y cancels the wave, which is zero at neither frame, and leaves the ratio of
    // the strengths.
    const auto a = shaken(random, 15), b = shaken(random, 16);
    EXPECT_NEAR(a[0] / a[1], b[0] / b[1], 1e-4f);

    // The complex shake sums the octaves 6, 3 and 1 at weights 1, 1/2, 1/4.
    auto complex = make<QuakeFilter>();
    complex->randomStrength.value = false;
    complex->complex.value = true;
    complex->period.setValueAt(6, 0);
    // Here the octaves give about 0.866, -0.866 and 0, so the expected offset is 10 * (0.866 -
    // 0.433) = 4.33.
    const int k = 4;
    const float pi = 3.14159265f;
    // Odd swings are shifted by pi to flip their sign, which equals sin(pi * k / r).
    auto wave = [&](int r) {
        const float t = float(k) / float(r);
        const int n = int(t);
        return std::sin(pi * (t - float(n)) + (n % 2 ? pi : 0.0f));
    };
    EXPECT_NEAR(shaken(complex, 10 + k)[1], 10 * (wave(6) + 0.5f * wave(3) + 0.25f * wave(1)), 1e-4f);
}

} // namespace
