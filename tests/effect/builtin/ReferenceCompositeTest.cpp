// The benchmark project of the reference composite (bench/) opens and
// renders through the render workers: the video full frame, the blurred
// image at half size moving from the top-left corner to the bottom-right,
// the text with its top-left corner at (96, 888), the colour figure at half
// opacity over everything, and the WAV's sound. Small stand-in media are
// written where the project expects them, so the project never goes stale
// against the effects it names.
#include "BuiltinRenderFixture.h"
#include "plugin/RiffWriter.h"

#include "effect/builtin/TextInput.h"
#include "media/AudioBuffer.h"
#include "render/RenderAudioWorker.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

using FrameFixture::Pixel;

constexpr int Width = 1920, Height = 1080, Frames = 300, SampleRate = 48000;
constexpr int VideoSize = 16; // the stand-in video, drawn at the frame's centre
constexpr float ColorTolerance = 0.02f;

// The figure's #2050C0 at 50 % over a colour.
Pixel underSolid(float r, float g, float b)
{
    return {0.5f * r + 0.5f * (0x20 / 255.0f), 0.5f * g + 0.5f * (0x50 / 255.0f), 0.5f * b + 0.5f * (0xC0 / 255.0f),
            1.0f};
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ReferenceComposite : public BuiltinTest::BuiltinRender {
protected:
    // Writes the stand-in media (a green video, a red picture, a WAV) and
    // opens the project with its media folder set to them.
    void openProject()
    {
        RiffTest::AviLayout movie;
        movie.width = VideoSize;
        movie.height = VideoSize;
        movie.frames = Frames;
        movie.rate = 30;
        movie.audio = false;
        std::string green;
        for (int i = 0; i < VideoSize * VideoSize; ++i)
            green += {char(0), char(255), char(0)}; // B, G, R
        movie.frameData.assign(size_t(Frames), green);
        ::Test::writeFile(dir / "video.avi", RiffTest::makeAvi(movie));
        writePng("image.png", Width, Height, 255, 0, 0);
        RiffTest::WavLayout wav;
        wav.sampleRate = SampleRate;
        wav.data = RiffTest::pcm16(0, int64_t(SampleRate) * 10, 2);
        ::Test::writeFile(dir / "audio.wav", RiffTest::makeWav(wav));

        const std::string project =
            ::Test::readFile(std::filesystem::path(PLOMER2_SOURCE_DIR) / "bench" / "reference-composite.plp2");
        ::Test::writeFile(dir / "reference.plp2", replaceAll(project, "@MEDIA@", dir.path().string()));
        ASSERT_TRUE(Edit::EditService::instance()->loadProject((dir / "reference.plp2").wstring(), false, true, false));
        loaded = Edit::EditService::instance()->currentScene();
        ASSERT_NE(loaded, scene);
    }

    std::vector<float> sound(int frame)
    {
        auto& audio = System::Singleton<Render::RenderService>::instance()->audio;
        auto rendering = audio.requestRenderingBuffer(*loaded, frame);
        rendering->done.wait();
        std::vector<float> out;
        for (uint32_t i = 0; i < rendering->buffer.samples; ++i)
            out.push_back(rendering->buffer.getChannel(false)[i]);
        return out;
    }

    static const Pixel& at(const std::vector<Pixel>& frame, int x, int y) { return frame[size_t(y * Width + x)]; }
    static bool lit(const Pixel& p) { return p[0] > 0.3f; } // white text under the figure; nothing else is

    System::Singleton<Render::RenderService> renderScope;
    Edit::ScenePtr loaded;
};

} // namespace

TEST_F(ReferenceComposite, ProjectOpensWithTheSceneItDescribes)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    EXPECT_EQ(loaded->width, Width);
    EXPECT_EQ(loaded->height, Height);
    EXPECT_EQ(loaded->videoRate, 30);
    EXPECT_EQ(loaded->audioRate, SampleRate);
    const wchar_t* inputs[] = {L"動画ファイル", L"画像ファイル", L"テキスト", L"図形", L"音声ファイル"};
    for (int layer = 0; layer < 5; ++layer) {
        auto object = loaded->getLayer(layer).getObjectAtFrame(0);
        ASSERT_TRUE(object && !object->effects.empty()) << layer;
        EXPECT_EQ(std::wstring(object->effects.front()->name), inputs[layer]) << layer;
        EXPECT_EQ(object->start, 0) << layer;
        EXPECT_EQ(object->end, Frames - 1) << layer;
    }
    // A font the system does not know would fall back silently.
    auto& text = dynamic_cast<Effect::TextInput&>(*loaded->getLayer(2).getObjectAtFrame(0)->effects.front());
    EXPECT_EQ(text.font.toString(), "DejaVu Sans");
    EXPECT_TRUE(text.bold.value);
    EXPECT_EQ(text.text.text, L"Reference composite 1080p30");
}

TEST_F(ReferenceComposite, FramesPlaceEveryLayerAndTheSoundPlaysAtFullVolume)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    const Pixel red = underSolid(1, 0, 0), green = underSolid(0, 1, 0), black = underSolid(0, 0, 0);
    struct Spot {
        int frame, x, y;
        Pixel colour;
        const char* what;
    } spots[] = {
        // The image's 960 × 540 starts with its top-left corner at (0, 0)...
        {0, 480, 270, red, "image centre at the start"},
        {0, 30, 30, red, "image near its top-left corner at the start"},
        {0, 990, 300, black, "right of the image at the start"},
        {0, 1440, 810, black, "the bottom-right quarter at the start"},
        {0, Width / 2 + 5, Height / 2 + 5, green, "video at the centre"},
        // ...moves on a straight line (a third of the way at frame 100:
        // top-left (321, 181))...
        {100, 351, 211, red, "image inside its corner at frame 100"},
        {100, 291, 281, black, "left of the image at frame 100"},
        {100, 351, 151, black, "above the image at frame 100"},
        // ...and ends with it at (960, 540).
        {299, 1440, 810, red, "image centre at the end"},
        {299, 480, 270, black, "the top-left quarter at the end"},
        {299, Width / 2 - 5, Height / 2 - 5, green, "video beside the image at the end"},
    };
    std::map<int, std::vector<Pixel>> frames;
    for (const Spot& s : spots) {
        if (!frames.count(s.frame))
            frames[s.frame] = render(s.frame);
        const std::vector<Pixel>& frame = frames[s.frame];
        ASSERT_EQ(frame.size(), size_t(Width * Height));
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(at(frame, s.x, s.y)[c], s.colour[c], ColorTolerance) << s.what << " channel " << c;
    }

    // The text: white strokes start at its top-left corner (96, 888) and
    // reach right over most of the frame; nothing is lit above or left of it.
    const std::vector<Pixel>& first = frames[0];
    int inside = 0, outside = 0, rightmost = 0;
    for (int y = 820; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (!lit(at(first, x, y)))
                continue;
            if (x >= 96 && y >= 888) {
                ++inside;
                rightmost = std::max(rightmost, x);
            } else {
                ++outside;
            }
        }
    EXPECT_GT(inside, 10000);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(rightmost, 1000);
    EXPECT_LT(rightmost, Width - 100);
    bool nearCorner = false; // the "R" starts within a few pixels of the corner
    for (int y = 888; y < 888 + 40 && !nearCorner; ++y)
        for (int x = 96; x < 96 + 20 && !nearCorner; ++x)
            nearCorner = lit(at(first, x, y));
    EXPECT_TRUE(nearCorner);

    // The WAV unchanged: frame 5 starts at sample 8000.
    const std::vector<float> heard = sound(5);
    ASSERT_EQ(heard.size(), size_t(SampleRate / 30));
    for (int i : {0, 10, 1000})
        EXPECT_NEAR(heard[size_t(i)], RiffTest::sampleValue(8000 + i, 0) / 32768.0f, 1e-4f) << i;
}
