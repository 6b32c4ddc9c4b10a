// The waveform input's drawing on the software device against the CPU
// references of its passes (2e-3, half floats): the plain line, the line in
// cells, the spectrum bars and the mirrored bars, with each preset's
// settings.
#include "BuiltinFixture.h"
#include "WaveReference.h"
#include "render/FrameFixture.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/builtin/WaveImageInput.h"
#include "media/AudioBuffer.h"
#include "render/RenderObjectContext.h"

#include <cmath>

namespace {

constexpr float Tolerance = 2e-3f;
constexpr int W = 48, H = 24;
constexpr uint32_t Samples = 64;

class WaveImage : public BuiltinTest::BuiltinRegistry {
protected:
    WaveImage() : scene(1, 0)
    {
        scene.videoRate = 30;
        scene.videoScale = 1;
        scene.audioRate = 48000;
        object = std::make_shared<Edit::Object>(0, 0, 99);
        context.scene = &scene;
        context.bindObject(object);
    }

    std::shared_ptr<Effect::WaveImageInput> make()
    {
        auto made = std::dynamic_pointer_cast<Effect::WaveImageInput>(registry->createEffect(L"音声波形表示"));
        made->width.setValueAt(W, 0);
        made->height.setValueAt(H, 0);
        made->color.fromString("ff8000");
        return made;
    }

    Edit::Scene scene;
    std::shared_ptr<Edit::Object> object;
    Render::RenderObjectContext context;
};

// A stereo block whose mono sums put each column's line in the middle of
// a row of a 24-row image at the default volume, away from rounding edges.
std::unique_ptr<Media::AudioBuffer> lineBlock(std::vector<float>& sums)
{
    auto audio = std::make_unique<Media::AudioBuffer>();
    audio->allocate(Samples, 2);
    sums.resize(Samples);
    for (uint32_t i = 0; i < Samples; ++i) {
        const int row = 12 + int(std::lround(8 * std::sin(i * 0.4)));
        const float sum = float(((row + 0.5) / H - 0.5) / 0.25);
        sums[i] = sum;
        audio->getChannel(false)[i] = sum * 0.25f;
        audio->getChannel(true)[i] = sum * 0.75f;
    }
    return audio;
}

// Two tones and some noise-like ripple, so the bars differ in height.
std::unique_ptr<Media::AudioBuffer> toneBlock()
{
    constexpr uint32_t n = 4096;
    auto audio = std::make_unique<Media::AudioBuffer>();
    audio->allocate(n, 1);
    for (uint32_t i = 0; i < n; ++i)
        audio->getChannel(false)[i] = float(0.5 * std::sin(i * 0.05) + 0.3 * std::sin(i * 0.7) + 0.1 * std::sin(i * 2.1));
    return audio;
}

void expectImage(Media::ResourceBuffer& image, const std::vector<WaveReference::Pixel>& expected, const char* what)
{
    ASSERT_EQ(image.width, uint32_t(W)) << what;
    ASSERT_EQ(image.height, uint32_t(H)) << what;
    const auto got = FrameFixture::read(image);
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(got[i][c], expected[i][c], Tolerance) << what << " pixel " << i % W << "," << i / W;
}

} // namespace

TEST_F(WaveImage, LineDrawsEachColumnsSampleAsTheReference)
{
    const WaveReference::Pixel orange{1.0f, 128 / 255.0f, 0.0f, 1.0f};
    struct Case {
        const char* what;
        size_t preset;
        WaveReference::Pass pass;
    } cases[] = {
        // Type1: a column per pixel, a row per pixel, no gaps.
        {"Type1", 0, {W, H, W, H, 0.5f, 0.5f, 0.25f, orange}},
        // Type2: 200 columns lowered to the 64 samples, 100 rows to the
        // height, half of each cell a gap.
        {"Type2", 1, {W, H, int(Samples), H, 0.25f, 0.25f, 0.25f, orange}},
    };
    std::vector<float> sums;
    auto audio = lineBlock(sums);
    for (const Case& c : cases) {
        auto effect = make();
        effect->applyPreset(Effect::WaveImageInput::presets[c.preset]);
        auto image = effect->draw(context, *audio);
        ASSERT_TRUE(image) << c.what;
        expectImage(*image, WaveReference::line(sums, c.pass), c.what);
    }
}

TEST_F(WaveImage, SpectrumDrawsBarsAndMirroredBarsAsTheReference)
{
    const WaveReference::Pixel orange{1.0f, 128 / 255.0f, 0.0f, 1.0f};
    auto audio = toneBlock();
    struct Case {
        const char* what;
        size_t preset;
        int nx, ny;
        float padX, padY;
        bool mirrored;
    } cases[] = {
        {"Type3", 2, 32, H, 0.375f, 0.375f, false},
        {"Type4", 3, W, H, 0.5f, 0.5f, false},
        {"Type5", 4, 40, H, 0.1f, 0.5f, true},
    };
    for (const Case& c : cases) {
        const std::vector<float> bars = audio->getSpectrum(uint32_t(c.nx));
        const float peak = *std::max_element(bars.begin(), bars.end());
        ASSERT_GT(peak, 0.0f);
        auto effect = make();
        effect->applyPreset(Effect::WaveImageInput::presets[c.preset]);
        // The volume that lifts the highest bar to 80 % of the image.
        const double volume = std::min(1000.0, 0.8 * 8192.0 * 100.0 / peak);
        effect->volume.setValueAt(volume, 0);
        const float gain = float(effect->volume.getValue(context)) * 0.01f / 8192.0f;
        auto image = effect->draw(context, *audio);
        ASSERT_TRUE(image) << c.what;
        const WaveReference::Pass pass{W, H, int(bars.size()), c.ny, c.padX, c.padY, gain, orange};
        expectImage(*image, WaveReference::spectrum(bars, pass, c.mirrored), c.what);
    }
}

// No samples, no image.
TEST_F(WaveImage, EmptySoundDrawsNothing)
{
    Media::AudioBuffer none;
    EXPECT_FALSE(make()->draw(context, none));
}
