// The built-in inputs on the software device, read through the real input
// service and caches from files the tests write: image sequences, figures,
// video at speed, reversed and looped, scenes, the frame so far, models,
// and damaged or missing files (which give nothing and never fail).
// GPU images are compared with CPU references at 2e-3 (half floats).
#include "effect/builtin/BuiltinFixture.h"
#include "effect/builtin/InputServiceScopes.h"
#include "WaveReference.h"
#include "plugin/RiffWriter.h"
#include "render/FrameFixture.h"
#include "support/Pipe.h"
#include "support/TempDir.h"

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectService.h"
#include "effect/builtin/AudioBufferLoad.h"
#include "effect/builtin/AudioLoad.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/FrameLoad.h"
#include "effect/builtin/ImageLoad.h"
#include "effect/builtin/ModelLoad.h"
#include "effect/builtin/MovieLoad.h"
#include "effect/builtin/SceneLoad.h"
#include "effect/builtin/WaveImageInput.h"
#include "media/AudioBuffer.h"
#include "media/Direct2DService.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using FrameFixture::Pixel;
constexpr float Tolerance = 2e-3f;

class InputEffects : public BuiltinTest::BuiltinRegistry {
protected:
    InputEffects()
    {
        scene = Edit::EditService::instance()->currentScene();
        scene->videoRate = 10;
        scene->videoScale = 1;
        scene->width = 16;
        scene->height = 16;
        object = std::make_shared<Edit::Object>(0, 0, 99);
        context.scene = scene.get();
        context.object = object;
        at(0);
    }

    void at(int frame)
    {
        context.frame = frame;
        context.time = frame;
    }

    // A w × h picture of one straight colour (bytes).
    std::wstring writePng(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b)
    {
        return BuiltinTest::writeSolidPng(dir / name, w, h, r, g, b);
    }

    static void expectAll(Media::ResourceBuffer& image, const Pixel& expected, const char* what)
    {
        for (const Pixel& p : FrameFixture::read(image))
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(p[c], expected[c], Tolerance) << what << " channel " << c;
    }

    ::Test::TempDir dir;
    System::Singleton<Setting::SettingService> settingScope;
    BuiltinTest::InputServiceScopes services;
    Edit::ScenePtr scene;
    std::shared_ptr<Edit::Object> object;
    Render::RenderObjectContext context;
};

} // namespace

TEST_F(InputEffects, ImageSequencePlaysFromTheChosenNumberWithGapsAndLeadingZeros)
{
    // Files 0003 to 0010 with 0008 missing; the one chosen is 0005.
    for (int n : {3, 4, 5, 6, 7, 9, 10}) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", n);
        writePng(name, 2, 2, uint8_t(n * 20), 0, 0);
    }
    Effect::ImageLoad input;
    input.file.setFilePath((dir / "shot0005.png").wstring().c_str());
    input.sequence.value = 1;
    struct Case {
        int frame;
        int shown;
    };
    // "表示番号" 0 without movement: one file per frame from the chosen one.
    const Case cases[] = {{0, 5}, {1, 6}, {2, 7}, {3, 7}, {4, 9}, {5, 10}, {40, 10}};
    for (const Case& c : cases) {
        at(c.frame);
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", c.shown);
        EXPECT_EQ(input.fileForContext(context), (dir / name).wstring()) << c.frame;
    }
    at(4);
    auto image = input.inputVideo(context);
    ASSERT_TRUE(image);
    expectAll(*image, {180 / 255.0f, 0, 0, 1}, "file 0009");

    // A number set by hand picks that file, never one below the chosen one.
    input.number.setValueAt(1, 0);
    EXPECT_EQ(input.fileForContext(context), (dir / "shot0005.png").wstring());
    input.sequence.value = 0;
    EXPECT_EQ(input.fileForContext(context), (dir / "shot0005.png").wstring());
}

TEST_F(InputEffects, ImageFilesThatCannotBeReadGiveNoImage)
{
    ::Test::writeFile(dir / "fake.png", "not a picture at all");
    ::Test::writeFile(dir / "fake.bmp", "BM");
    const std::wstring cases[] = {(dir / "fake.png").wstring(), (dir / "fake.bmp").wstring(),
                                  (dir / "missing.png").wstring(), L""};
    for (const auto& path : cases) {
        Effect::ImageLoad input;
        input.file.path = path;
        input.preInputVideo(context);
        EXPECT_FALSE(input.inputVideo(context));
    }
}

TEST_F(InputEffects, FigureSizeFollowsTheAspectAndFillsWithTheColour)
{
    struct Case {
        double aspect;
        uint32_t width, height; // 0: no image
    };
    const Case cases[] = {{0, 10, 10}, {50, 5, 10}, {-50, 10, 5}, {100, 0, 0}, {-100, 0, 0}, {33.3, 7, 10}};
    Effect::FigureLoad input;
    input.figure.value = 2; // "四角形"
    input.size.setValueAt(10, 0);
    input.color.fromString("ff0000");
    for (const Case& c : cases) {
        input.aspect.setValueAt(c.aspect, 0);
        auto image = input.inputVideo(context);
        if (c.width == 0) {
            EXPECT_FALSE(image) << c.aspect;
            continue;
        }
        ASSERT_TRUE(image) << c.aspect;
        EXPECT_EQ(image->width, c.width) << c.aspect;
        EXPECT_EQ(image->height, c.height) << c.aspect;
    }
    // The filled square covers its whole image in the colour.
    input.aspect.setValueAt(0, 0);
    auto square = input.inputVideo(context);
    ASSERT_TRUE(square);
    expectAll(*square, {1, 0, 0, 1}, "square");

    // A circle is coloured at its centre and empty in its corners.
    input.figure.value = 1;
    auto circle = input.inputVideo(context);
    ASSERT_TRUE(circle);
    const auto pixels = FrameFixture::read(*circle);
    const Pixel centre = pixels[5 * 10 + 5], corner = pixels[0];
    EXPECT_NEAR(centre[0], 1.0f, Tolerance);
    EXPECT_NEAR(centre[3], 1.0f, Tolerance);
    EXPECT_NEAR(corner[3], 0.0f, Tolerance);
}

TEST_F(InputEffects, SvgFigureThatDoesNotParseFallsBackToTheCircle)
{
    ::Test::writeFile(dir / "shape.svg",
                      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'>"
                      "<rect width='4' height='4' fill='#ffffff'/></svg>");
    ::Test::writeFile(dir / "broken.svg", "<svg");
    Effect::FigureLoad input;
    Effect::EffectEvent dropped;
    dropped.code = Effect::EffectEvent::FileCreated;
    const std::wstring good = (dir / "shape.svg").wstring();
    dropped.argument = &good;
    EXPECT_TRUE(input.canAcceptFile(nullptr, good));
    EXPECT_TRUE(input.notifyEvent(dropped));
    EXPECT_EQ(input.figure.value, -1);
    input.size.setValueAt(8, 0);
    input.color.fromString("00ff00");
    auto image = input.inputVideo(context);
    ASSERT_TRUE(image);
    expectAll(*image, {0, 1, 0, 1}, "svg in the figure colour");

    const std::wstring bad = (dir / "broken.svg").wstring();
    dropped.argument = &bad;
    input.notifyEvent(dropped);
    Effect::EffectEvent changed;
    changed.code = Effect::EffectEvent::ItemChanged;
    changed.argument = static_cast<Effect::EffectItem*>(&input.figure);
    EXPECT_FALSE(input.notifyEvent(changed));
    EXPECT_EQ(input.figure.value, Effect::FigureLoad::CircleIndex);
    EXPECT_TRUE(input.figure.path.empty());
}

TEST_F(InputEffects, VideoPlaysAtSpeedReversedAndLooped)
{
    // Ten 8 × 4 frames at 10 frames a second: frame f's top-left pixel holds
    // the bytes the writer puts at the start of its last stored row.
    RiffTest::AviLayout layout;
    layout.frames = 10;
    layout.rate = 10;
    layout.audio = false;
    ::Test::writeFile(dir / "clip.avi", RiffTest::makeAvi(layout));
    const std::wstring path = (dir / "clip.avi").wstring();
    const uint32_t stride = uint32_t((layout.width * 3 + 3) / 4 * 4);
    const auto topLeft = [&](int f) {
        const std::string bytes = RiffTest::frameBytes(f, RiffTest::frameSize(layout));
        const size_t at = size_t(layout.height - 1) * stride; // bottom-up rows
        return Pixel{uint8_t(bytes[at + 2]) / 255.0f, uint8_t(bytes[at + 1]) / 255.0f, uint8_t(bytes[at]) / 255.0f, 1};
    };

    struct Case {
        double speed;
        bool loop;
        int objectFrame;
        int mediaFrame;
    };
    const Case cases[] = {
        {100, false, 0, 0}, {100, false, 3, 3},  {100, false, 15, 9}, // past the end: the last frame
        {200, false, 3, 6}, {-100, false, 0, 9}, {-100, false, 3, 7},
        {100, true, 12, 2}, {100, true, 25, 5},
    };
    for (const Case& c : cases) {
        Effect::MovieLoad input;
        input.file.setFilePath(path.c_str());
        input.speed.setValueAt(c.speed, 0);
        input.loop.value = c.loop ? 1 : 0;
        at(c.objectFrame);
        input.preInputVideo(context);
        auto image = input.inputVideo(context);
        ASSERT_TRUE(image) << c.speed << " " << c.objectFrame;
        EXPECT_EQ(image->width, 8u);
        const Pixel got = FrameFixture::read(*image)[0], want = topLeft(c.mediaFrame);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], Tolerance) << "speed " << c.speed << " loop " << c.loop << " frame "
                                                    << c.objectFrame << " channel " << k;
    }
}

TEST_F(InputEffects, ANewVideoObjectTakesTheLengthOfItsFile)
{
    // Ten frames at 10 frames a second in a 10 frames a second scene.
    RiffTest::AviLayout layout;
    layout.frames = 10;
    layout.rate = 10;
    ::Test::writeFile(dir / "fit.avi", RiffTest::makeAvi(layout));
    const std::wstring path = (dir / "fit.avi").wstring();
    auto input = std::make_shared<Effect::MovieLoad>();
    auto placed = scene->createObject(0, 0, 99);
    placed->effects = {input};
    Edit::UpdateSection section(Edit::EditService::instance());
    Effect::EffectEvent dropped;
    dropped.code = Effect::EffectEvent::FileCreated;
    dropped.edit = &section;
    dropped.object = placed.get();
    dropped.effect = input;
    dropped.argument = &path;
    EXPECT_TRUE(input->notifyEvent(dropped));
    EXPECT_EQ(placed->end - placed->start + 1, 10);
}

TEST_F(InputEffects, DamagedOrMissingVideoGivesNothing)
{
    RiffTest::AviLayout layout;
    const std::string whole = RiffTest::makeAvi(layout);
    ::Test::writeFile(dir / "cut.avi", whole.substr(0, 40));
    ::Test::writeFile(dir / "text.avi", "plain text, no RIFF");
    const std::wstring cases[] = {(dir / "cut.avi").wstring(), (dir / "text.avi").wstring(),
                                  (dir / "missing.avi").wstring()};
    for (const auto& path : cases) {
        Effect::MovieLoad video;
        video.file.path = path;
        video.preInputVideo(context);
        EXPECT_FALSE(video.inputVideo(context));
        Effect::AudioLoad audio;
        audio.file.path = path;
        context.audioRate = 8000;
        context.sampleCount = 800;
        EXPECT_FALSE(audio.inputAudio(context));
    }
}

// A named pipe as the file of a video, sound or image object: the render
// asking for its picture or sound gets nothing, at once, instead of its
// loader thread waiting at the open for a writer that never comes.
TEST_F(InputEffects, APipeAsTheFileGivesNothingWithoutWaiting)
{
    for (const char* name : {"pipe.avi", "pipe.wav", "pipe.png"}) {
        ::Test::makePipe(dir / name);
        const std::wstring path = (dir / name).wstring();
        ::Test::expectNoWaitAt(
            dir / name,
            [&] {
                Effect::MovieLoad video;
                video.file.path = path;
                video.preInputVideo(context);
                EXPECT_FALSE(video.inputVideo(context)) << name;
                Effect::AudioLoad audio;
                audio.file.path = path;
                context.audioRate = 8000;
                context.sampleCount = 800;
                audio.preInputAudio(context);
                EXPECT_FALSE(audio.inputAudio(context)) << name;
                Effect::ImageLoad image;
                image.file.path = path;
                image.preInputVideo(context);
                EXPECT_FALSE(image.inputVideo(context)) << name;
            },
            name);
    }
}

TEST_F(InputEffects, AudioFileSoundComesThroughTheAudioCache)
{
    RiffTest::WavLayout layout;
    layout.sampleRate = 8000;
    layout.data = RiffTest::pcm16(0, 16000, 2);
    ::Test::writeFile(dir / "tone.wav", RiffTest::makeWav(layout));
    Effect::AudioLoad input;
    input.file.setFilePath((dir / "tone.wav").wstring().c_str());
    at(5); // 0.5 s
    context.audioRate = 8000;
    context.samplePosition = 4000;
    context.sampleCount = 800;
    input.preInputAudio(context);
    auto sound = input.inputAudio(context);
    ASSERT_TRUE(sound);
    ASSERT_EQ(sound->samples, 800u);
    for (uint32_t i = 0; i < 800; i += 97) {
        EXPECT_NEAR(sound->getChannel(false)[i], RiffTest::sampleValue(4000 + i, 0) / 32768.0f, 1e-4f) << i;
        EXPECT_NEAR(sound->getChannel(true)[i], RiffTest::sampleValue(4000 + i, 1) / 32768.0f, 1e-4f) << i;
    }
}

TEST_F(InputEffects, SceneInputAsksForTheFrameAndReadsItOnceRendered)
{
    auto nested = Edit::EditService::instance()->project.getScene(4);
    nested->videoRate = 10;
    nested->videoScale = 1;
    nested->lastFrame = 29;
    std::vector<int> frames;
    std::vector<Cache::ImageCache::SceneFrameStore> stores;
    auto& images = Cache::CacheService::instance()->imageCache();
    images.setSceneImageRequester([&](const Edit::ScenePtr&, int frame, Cache::ImageCache::SceneFrameStore store) {
        frames.push_back(frame);
        stores.push_back(std::move(store));
    });
    Effect::SceneLoad input;
    EXPECT_FALSE(input.inputVideo(context)); // scene 0: nothing
    input.scene.value = 4;
    at(7);
    input.preInputVideo(context);
    EXPECT_EQ(frames, std::vector<int>{7});
    EXPECT_FALSE(input.inputVideo(context));
    auto frame = Media::ImageBuffer::createShared(28, 2, 2);
    std::fill(frame->data(), frame->data() + frame->pitch * 2, uint8_t(255));
    stores[0](frame);
    auto image = input.inputVideo(context);
    ASSERT_TRUE(image);
    expectAll(*image, {1, 1, 1, 1}, "scene frame");
    images.setSceneImageRequester({});
}

TEST_F(InputEffects, FrameBufferInputTakesTheFrameAndMayClearIt)
{
    auto target = FrameFixture::frame(4, 4, {0.5f, 0.25f, 0, 0.5f});
    context.view.frameSizeSource = target.get();
    Effect::FrameLoad input;
    struct Case {
        bool clear;
        Pixel left;
    };
    const Case cases[] = {{false, {0.5f, 0.25f, 0, 0.5f}}, {true, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        auto fill = FrameFixture::frame(4, 4, {0.5f, 0.25f, 0, 0.5f});
        context.view.frameSizeSource = fill.get();
        input.clearFrame.value = c.clear ? 1 : 0;
        auto image = input.inputVideo(context);
        ASSERT_TRUE(image);
        expectAll(*image, {0.5f, 0.25f, 0, 0.5f}, "frame so far");
        for (const Pixel& p : FrameFixture::read(*fill))
            for (size_t k = 0; k < 4; ++k)
                ASSERT_NEAR(p[k], c.left[k], Tolerance) << "frame left behind, clear " << c.clear;
    }
}

TEST_F(InputEffects, AudioBufferInputTakesTheMixAndMayClearIt)
{
    for (bool clear : {false, true}) {
        Media::AudioBuffer mix;
        mix.allocate(16, 2);
        for (uint32_t i = 0; i < 16; ++i)
            mix.getChannel(false)[i] = mix.getChannel(true)[i] = 0.25f;
        context.mixBuffer = &mix;
        Effect::AudioBufferLoad input;
        input.clearBuffer.value = clear ? 1 : 0;
        auto taken = input.inputAudio(context);
        ASSERT_TRUE(taken);
        EXPECT_FLOAT_EQ(taken->getChannel(false)[3], 0.25f);
        EXPECT_FLOAT_EQ(mix.getChannel(false)[3], clear ? 0.0f : 0.25f);
    }
    context.mixBuffer = nullptr;
}

TEST_F(InputEffects, InputFilesNameTheirInputEffect)
{
    writePng("still.png", 2, 2, 1, 2, 3);
    RiffTest::AviLayout movie;
    ::Test::writeFile(dir / "movie.avi", RiffTest::makeAvi(movie));
    RiffTest::AviLayout single;
    single.frames = 1;
    ::Test::writeFile(dir / "single.avi", RiffTest::makeAvi(single));
    single.audio = false;
    ::Test::writeFile(dir / "silent.avi", RiffTest::makeAvi(single));
    RiffTest::WavLayout wav;
    wav.data = RiffTest::pcm16(0, 100, 2);
    ::Test::writeFile(dir / "sound.wav", RiffTest::makeWav(wav));
    ::Test::writeFile(dir / "shape.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    ::Test::writeFile(dir / "broken.svg", "<svg");
    ::Test::writeFile(dir / "cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n");
    ::Test::writeFile(dir / "notes.TXT", "text");
    ::Test::writeFile(dir / "fake.png", "nothing");
    struct Case {
        const char* name;
        bool inputFile;
        const wchar_t* effect;
    };
    const Case cases[] = {
        {"movie.avi", true, L"動画ファイル"},   {"single.avi", true, L"音声ファイル"},
        {"silent.avi", true, L"画像ファイル"},  {"still.png", true, L"画像ファイル"},
        {"sound.wav", true, L"音声ファイル"},   {"shape.svg", true, L"図形"},
        {"broken.svg", true, nullptr},          {"cube.obj", true, L"モデルファイル"},
        {"notes.TXT", true, L"テキスト"},       {"fake.png", true, nullptr},
        {"missing.wav", true, nullptr},         {"unknown.xyz", false, nullptr},
    };
    for (const Case& c : cases) {
        const std::wstring path = (dir / c.name).wstring();
        EXPECT_EQ(registry->isInputFile(path), c.inputFile) << c.name;
        const wchar_t* found = registry->getInputEffectName(path);
        const std::wstring expected = c.effect ? c.effect : L"(none)";
        EXPECT_EQ(std::wstring(found ? found : L"(none)"), expected) << c.name;
    }
}

// The waveform of a file reads the frame's samples through the audio
// cache; without a file it waits for the scene's own mix from the audio
// worker. Both draw the same line for the same sound; a missing file draws
// nothing.
TEST_F(InputEffects, WaveformDrawsTheFileOrTheScenesOwnMix)
{
    constexpr int w = 40, h = 20;
    scene->audioRate = 8000;
    RiffTest::WavLayout layout;
    layout.sampleRate = 8000;
    layout.data = RiffTest::pcm16(0, 16000, 2);
    const std::wstring wav = (dir / "tone.wav").wstring();
    ::Test::writeFile(dir / "tone.wav", RiffTest::makeWav(layout));

    // Frame 5 at 10 frames per second: samples 4000 to 4799, one value per
    // column (the last column's line reaches to the sample after it).
    at(5);
    context.bindObject(object);
    std::vector<float> sums(800);
    for (int i = 0; i < 800; ++i)
        sums[size_t(i)] = RiffTest::sampleValue(4000 + i, 0) / 32768.0f + RiffTest::sampleValue(4000 + i, 1) / 32768.0f;
    const WaveReference::Pass pass{w, h, w, h, 0.5f, 0.5f, 0.25f, {1, 1, 1, 1}};
    const auto expected = WaveReference::line(sums, pass);

    auto makeWave = [&] {
        auto made = std::dynamic_pointer_cast<Effect::WaveImageInput>(registry->createEffect(L"音声波形表示"));
        made->width.setValueAt(w, 0);
        made->height.setValueAt(h, 0);
        return made;
    };
    auto expectLine = [&](Effect::WaveImageInput& wave, const char* what) {
        wave.preInputVideo(context);
        auto image = wave.inputVideo(context);
        ASSERT_TRUE(image) << what;
        const auto got = FrameFixture::read(*image);
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(got[i][c], expected[i][c], Tolerance) << what << " pixel " << i % w << "," << i / w;
    };

    auto fromFile = makeWave();
    fromFile->file.setFilePath(wav.c_str());
    expectLine(*fromFile, "file");

    auto missing = makeWave();
    missing->file.setFilePath((dir / "missing.wav").wstring().c_str());
    missing->preInputVideo(context);
    EXPECT_FALSE(missing->inputVideo(context));

    // The scene plays the same file from its start on layer 1.
    System::Singleton<Render::RenderService> renderScope;
    auto sound = std::make_shared<Effect::AudioLoad>();
    sound->file.setFilePath(wav.c_str());
    auto player = scene->createObject(1, 0, 99);
    player->effects = {sound, registry->createEffect(L"音声再生")};
    scene->updateLayers();
    auto fromScene = makeWave();
    expectLine(*fromScene, "scene mix");
    context.preInputBuffer.reset();
}
