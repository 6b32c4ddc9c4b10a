// A project holding one object of every media kind (video from an AVI,
// images from a PNG, a BMP and an SVG, a figure, sound from a WAV, a nested
// scene and an OBJ model) is saved, opened again, and renders the same
// pictures and sound through the render workers as before.
#include "BuiltinRenderFixture.h"
#include "plugin/RiffWriter.h"

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/KnownMovements.h"
#include "effect/builtin/AudioLoad.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/ImageLoad.h"
#include "effect/builtin/ModelLoad.h"
#include "effect/builtin/MovieLoad.h"
#include "effect/builtin/SceneLoad.h"
#include "media/AudioBuffer.h"
#include "render/RenderAudioWorker.h"
#include "support/SharedLog.h"

#include <string>

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

// An uncompressed 24-bit BMP of one colour (rows bottom up, padded to four
// bytes).
std::string bmp(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    // Rounds the row's bytes up to a multiple of four: two pixels take 6 bytes, (6 + 3) / 4 * 4 =
    // 8, so a 2 × 2 picture has 16 bytes of pixels.
    const int stride = (w * 3 + 3) / 4 * 4;
    const uint32_t pixels = uint32_t(stride * h);
    std::string out = "BM";
    // The file size counts the 14-byte file header, the 40-byte info header and the pixels, 70
    // bytes for 2 × 2. The 54 written two fields later is where the pixels start.
    RiffTest::put32(out, 54 + pixels);
    RiffTest::put32(out, 0);
    RiffTest::put32(out, 54);
    RiffTest::put32(out, 40);
    RiffTest::put32(out, uint32_t(w));
    RiffTest::put32(out, uint32_t(h));
    RiffTest::put16(out, 1);
    RiffTest::put16(out, 24);
    // Of the six fields that end the info header only the second, the size of the pixel data, is
    // set. The zero before it means uncompressed.
    for (int i = 0; i < 6; ++i)
        RiffTest::put32(out, i == 1 ? pixels : 0);
    for (int y = 0; y < h; ++y) {
        // BMP stores a pixel as blue, green, red.
        for (int x = 0; x < w; ++x)
            out += {char(b), char(g), char(r)};
        out.append(size_t(stride - w * 3), '\0');
    }
    return out;
}

// Offers two ways to hear a frame: sound() waits on the rendering buffer itself, while
// frameSound() goes through a request with a callback. Both return the two channels interleaved,
// sample i at 2 * i and 2 * i + 1.
class ProjectLoad : public BuiltinTest::BuiltinRender {
protected:
    std::vector<float> sound(int frame)
    {
        // The current scene is looked up on every call, so after a project is opened the same call
        // renders the loaded scene instead of the one built by the test.
        auto& audio = System::Singleton<Render::RenderService>::instance()->audio;
        auto rendering = audio.requestRenderingBuffer(*Edit::EditService::instance()->currentScene(), frame);
        // The buffer is filled by the worker, so it must not be read before this wait ends.
        rendering->done.wait();
        const Media::AudioBuffer& mix = rendering->buffer;
        std::vector<float> out;
        for (uint32_t i = 0; i < mix.samples; ++i) {
            out.push_back(mix.getChannel(false)[i]);
            out.push_back(mix.getChannel(true)[i]);
        }
        return out;
    }

    // The sound of a frame of the current scene as playback and export ask
    // for it: a request to the audio worker, answered on its thread.
    std::vector<float> frameSound(int frame)
    {
        auto& audio = renderScope.instance()->audio;
        std::promise<std::vector<float>> result;
        audio.requestRenderingAudio(Render::RenderTaskType::OneShot, frame,
                                    [&](int32_t, Media::AudioBuffer& mix) {
                                        // The samples are copied inside the callback, which only
                                        // receives a reference to the worker's mix, and the copy
                                        // is handed to the waiting test through the promise.
                                        std::vector<float> out;
                                        for (uint32_t i = 0; i < mix.samples; ++i) {
                                            out.push_back(mix.getChannel(false)[i]);
                                            out.push_back(mix.getChannel(true)[i]);
                                        }
                                        result.set_value(std::move(out));
                                    });
        auto heard = result.get_future();
        EXPECT_EQ(std::future_status::ready, heard.wait_for(std::chrono::seconds(60))) << "sound never came";
        // The promise is fulfilled before the callback has returned. Waiting for the worker's
        // tasks keeps the promise, which the callback captures by reference, alive until the
        // worker is done with it.
        audio.objectThread().waitAllTasks();
        return heard.get();
    }

    System::Singleton<Render::RenderService> renderScope;
};

} // namespace

TEST_F(ProjectLoad, EveryMediaKindSavesOpensAndRendersTheSameAgain)
{
    // At 8000 samples a second and 10 frames a second each frame has 800 samples per channel, the
    // number the checks below count with.
    scene->audioRate = 8000;
    RiffTest::AviLayout movie;
    movie.frames = 10;
    movie.rate = 10;
    movie.audio = false;
    ::Test::writeFile(dir / "clip.avi", RiffTest::makeAvi(movie));
    ::Test::writeFile(dir / "blue.bmp", bmp(2, 2, 0, 0, 255));
    ::Test::writeFile(dir / "shape.svg", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'>"
                                         "<rect width='4' height='4' fill='#ffffff'/></svg>");
    RiffTest::WavLayout wav;
    wav.sampleRate = 8000;
    // One second of stereo sound, which is as long as the ten frames of the object that plays it.
    wav.data = RiffTest::pcm16(0, 8000, 2);
    ::Test::writeFile(dir / "tone.wav", RiffTest::makeWav(wav));
    ::Test::writeFile(dir / "tri.obj", "v -2 -2 0\nv 2 -2 0\nv 0 2 0\nf 1 2 3\n");

    auto video = std::make_shared<Effect::MovieLoad>();
    video->file.setFilePath((dir / "clip.avi").wstring().c_str());
    // Positions count from the middle of the 16 × 8 frame, pixel edge (8, 4). A picture 8 × 4 at
    // (-4, -2) is therefore centred on (4, 2) and covers columns 0 to 7 and rows 0 to 3.
    place(*scene, 0, video, -4, -2, 0, 9); // 8 × 4 at pixels 0..7 × 0..3
    auto png = std::make_shared<Effect::ImageLoad>();
    png->file.setFilePath(writePng("red.png", 2, 2, 255, 0, 0).c_str());
    place(*scene, 1, png, 3, -2, 0, 9); // pixels 10..11 × 1..2
    auto bitmap = std::make_shared<Effect::ImageLoad>();
    bitmap->file.setFilePath((dir / "blue.bmp").wstring().c_str());
    place(*scene, 2, bitmap, 6, -2, 0, 9); // pixels 13..14 × 1..2
    auto svg = std::make_shared<Effect::FigureLoad>();
    // The figure item takes a file in place of a built-in shape. The drawing is filled white, so
    // the colour set below is what shows: the check expects yellow.
    svg->figure.setFilePath((dir / "shape.svg").wstring().c_str());
    svg->size.setValueAt(2, 0);
    svg->color.fromString("ffff00");
    place(*scene, 3, svg, -5, 2, 0, 9); // pixels 2..3 × 5..6
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2; // "四角形"
    figure->size.setValueAt(2, 0);
    figure->color.fromString("00ff00");
    place(*scene, 4, figure, -1, 2, 0, 9); // pixels 6..7 × 5..6
    auto tone = std::make_shared<Effect::AudioLoad>();
    tone->file.setFilePath((dir / "tone.wav").wstring().c_str());
    auto sounding = scene->createObject(5, 0, 9);
    sounding->effects = {tone, registry->createEffect(L"音声再生")};
    // The nested scene has no objects: its magenta background is its whole picture, 2 × 2 pixels.
    auto nested = Edit::EditService::instance()->project.getScene(2);
    nested->width = 2;
    nested->height = 2;
    nested->videoRate = 10;
    nested->videoScale = 1;
    nested->background = {1, 0, 1, 1};
    nested->lastFrame = 99;
    auto inner = std::make_shared<Effect::SceneLoad>();
    inner->scene.value = 2;
    place(*scene, 6, inner, 3, 2, 0, 9); // magenta at pixels 10..11 × 5..6
    // The model has no entry among the colour checks below; it is covered by comparing the whole
    // frames before and after opening.
    auto model = std::make_shared<Effect::ModelLoad>();
    model->file.setFilePath((dir / "tri.obj").wstring().c_str());
    place(*scene, 7, model, 0, 0, 0, 9);
    scene->updateLayers();

    // Taken before saving, these are the references for the opened project.
    const std::vector<Pixel> first = render(0), second = render(5);
    const std::vector<float> heard = sound(5);
    // The picture holds every image kind where it was placed.
    struct Spot {
        const char* what;
        int x, y;
        Pixel colour;
    } spots[] = {{"png", 10, 1, {1, 0, 0, 1}}, {"bmp", 13, 2, {0, 0, 1, 1}}, {"svg", 2, 5, {1, 1, 0, 1}},
                 {"figure", 7, 6, {0, 1, 0, 1}}, {"scene", 11, 6, {1, 0, 1, 1}}};
    for (const Spot& s : spots)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(first[size_t(s.y * W + s.x)][c], s.colour[c], BuiltinTest::Tolerance) << s.what;
    ASSERT_EQ(heard.size(), 2u * 800u);
    // Frame 5 starts at sample 5 * 800 = 4000, so its sample 10 is sample 4010 of the file.
    // Dividing by 32768 turns the 16-bit value into the mixer's range of -1 to 1.
    EXPECT_NEAR(heard[2 * 10], RiffTest::sampleValue(4010, 0) / 32768.0f, 1e-4f);

    const std::wstring file = (dir / "every kind.plp2").wstring();
    ASSERT_TRUE(Edit::EditService::instance()->saveProject(file, true));
    ASSERT_TRUE(Edit::EditService::instance()->loadProject(file, false, true, false));
    Edit::ScenePtr loaded = Edit::EditService::instance()->currentScene();
    // A different scene object shows that what follows renders what was read from the file and not
    // the objects built above.
    ASSERT_NE(loaded, scene) << "the project was opened afresh";
    // The expected input effect of layers 0 to 7 in turn. "画像ファイル" stands twice for the PNG and
    // the BMP, "図形" twice for the SVG and the square.
    const wchar_t* kinds[] = {L"動画ファイル", L"画像ファイル", L"画像ファイル", L"図形",
                              L"図形",         L"音声ファイル", L"シーン",       L"モデルファイル"};
    for (int layer = 0; layer < 8; ++layer) {
        auto object = loaded->getLayer(layer).getObjectAtFrame(0);
        ASSERT_TRUE(object && !object->effects.empty()) << layer;
        EXPECT_EQ(std::wstring(object->effects.front()->name), kinds[layer]) << layer;
    }

    expectFrame(first, render(0), "frame 0 after opening");
    expectFrame(second, render(5), "frame 5 after opening");
    const std::vector<float> again = sound(5);
    // Equal sizes are required first, as the loop indexes both lists by the length of one.
    ASSERT_EQ(again.size(), heard.size());
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_NEAR(again[i], heard[i], 1e-6f) << i;
}

// A movie file with sound drawn by "標準描画" (its sound left out when it was
// placed, or its file replaced later by one with sound) and a scene drawn
// the same way have no sound output: in an opened project every frame's
// sound renders on the audio worker without a failure, the two are silent
// and the sound object beside them is heard alone.
TEST_F(ProjectLoad, ObjectsWithoutASoundOutputAreSilentAndNeverFailTheSound)
{
    scene->audioRate = 8000;
    RiffTest::AviLayout movie;
    movie.frames = 10;
    movie.rate = 10;
    movie.audio = true;
    ::Test::writeFile(dir / "with sound.avi", RiffTest::makeAvi(movie));
    RiffTest::WavLayout wav;
    wav.sampleRate = 8000;
    wav.data = RiffTest::pcm16(0, 8000, 2);
    ::Test::writeFile(dir / "tone.wav", RiffTest::makeWav(wav));
    // Takes the scene as a parameter so that the same tone can be placed both in the nested scene
    // and beside it in the main one.
    auto toneObject = [&](Edit::Scene& target, int layer) {
        auto tone = std::make_shared<Effect::AudioLoad>();
        tone->file.setFilePath((dir / "tone.wav").wstring().c_str());
        auto sounding = target.createObject(layer, 0, 9);
        sounding->effects = {tone, registry->createEffect(L"音声再生")};
        target.updateLayers();
    };

    auto video = std::make_shared<Effect::MovieLoad>();
    video->file.setFilePath((dir / "with sound.avi").wstring().c_str());
    // The movie has sound but its own sound switch is off by default. The test depends on that
    // default, so it is checked before the object is placed.
    ASSERT_EQ(0, video->withAudio.value);
    place(*scene, 0, video, 0, 0, 0, 9);
    // A scene with sound of its own.
    auto nested = Edit::EditService::instance()->project.getScene(2);
    nested->audioRate = 8000;
    nested->videoRate = 10;
    nested->videoScale = 1;
    nested->lastFrame = 9;
    // The nested scene plays the same tone from the same start as the main scene. If its sound
    // reached the mix, the samples would no longer match the file's own values.
    toneObject(*nested, 0);
    auto inner = std::make_shared<Effect::SceneLoad>();
    inner->scene.value = 2;
    place(*scene, 1, inner, 0, 0, 0, 9);
    toneObject(*scene, 2);

    const std::wstring file = (dir / "silent outputs.plp2").wstring();
    ASSERT_TRUE(Edit::EditService::instance()->saveProject(file, true));
    ASSERT_TRUE(Edit::EditService::instance()->loadProject(file, false, true, false));
    Edit::ScenePtr loaded = Edit::EditService::instance()->currentScene();
    ASSERT_NE(loaded, scene);
    ASSERT_EQ(std::wstring(L"動画ファイル"), loaded->getLayer(0).getObjectAtFrame(0)->effects.front()->name);
    // The second effect must still be the plain drawing output, otherwise the opened project would
    // no longer hold the case this test is about.
    ASSERT_EQ(std::wstring(L"標準描画"), loaded->getLayer(0).getObjectAtFrame(0)->effects[1]->name);
    ASSERT_EQ(std::wstring(L"シーン"), loaded->getLayer(1).getObjectAtFrame(0)->effects.front()->name);

    ::Test::SharedLog log;
    // All ten frames go through the audio worker's thread, with the log being collected since
    // before the first request.
    for (int frame = 0; frame < 10; ++frame) {
        const std::vector<float> heard = frameSound(frame);
        ASSERT_EQ(heard.size(), 2u * 800u) << "frame " << frame;
        // Sample i of a frame is sample frame * 800 + i of the file: sample 5 of frame 3 is 2405.
        // A match in both channels means the tone is heard alone and at full volume.
        for (size_t i = 0; i < 800; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(heard[2 * i + size_t(c)], RiffTest::sampleValue(frame * 800 + int64_t(i), c) / 32768.0f,
                            1e-4f)
                    << "frame " << frame << " sample " << i << " channel " << c;
    }
    // The log's lines are shared with other threads, so they are read under its lock.
    std::lock_guard lock(log.mutex);
    // Searching backwards from position 0 can match only at the start of the line, so the word
    // inside a message does not count as an error entry.
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.rfind("ERROR|", 0), std::string::npos) << line;
}

// A project of the control effects and the filters built with them saves,
// opens and renders the same pictures and sound again.
TEST_F(ProjectLoad, ControlEffectsSaveOpenAndRenderTheSameAgain)
{
    scene->audioRate = 8000;
    RiffTest::WavLayout wav;
    wav.sampleRate = 8000;
    wav.data = RiffTest::pcm16(0, 8000, 2);
    ::Test::writeFile(dir / "tone.wav", RiffTest::makeWav(wav));
    // Makes an object that holds just the given effects over frames 0 to 9 and marks it as having
    // a layer range. It bypasses place(), as these objects have no drawing output.
    auto control = [&](int layer, std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
        auto object = scene->createObject(layer, 0, 9);
        object->effects = std::move(effects);
        object->hasLayerRange = true;
        return object;
    };
    // Moves the figure and its copy 2 pixels to the right, which the pixel count below relies on.
    auto group = registry->createEffect(L"グループ制御");
    dynamic_cast<Effect::EffectItemNumber&>(*group->findItem(L"X")).setValueAt(2, 0);
    control(0, {group});
    auto time = registry->createEffect(L"時間制御(オブジェクト)");
    auto& position = dynamic_cast<Effect::EffectItemNumber&>(*time->findItem(L"位置"));
    position.setMovement(Effect::KnownMovements::linearSpeed);
    // The second value exists only once the count is two, so this comes before the values are set.
    // Running from 100 down to 0 plays the ten frames backwards: frame 2 shows frame 9 - 2 = 7.
    position.adjustValueCount(2);
    position.setValueAt(100, 0);
    position.setValueAt(0, 1);
    control(1, {time});
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2; // "四角形"
    figure->size.setValueAt(4, 0);
    auto drawn = place(*scene, 2, figure, -4, 0, 0, 9);
    // Taking out green turns the white figure magenta. The border is added after this filter and
    // so stays white, one pixel wide on each side: 4 + 2 = 6 pixels across.
    auto expanded = registry->createEffect(L"拡張色設定");
    dynamic_cast<Effect::EffectItemNumber&>(*expanded->findItem(L"G")).setValueAt(0, 0);
    drawn->effects.push_back(expanded);
    drawn->effects.push_back(registry->createEffect(L"枠線"));
    dynamic_cast<Effect::EffectItemNumber&>(*drawn->effects.back()->findItem(L"サイズ")).setValueAt(1, 0);
    // Draws the object of the layer above once more, at a position of its own.
    place(*scene, 3, registry->createEffect(L"直前オブジェクト"), 4, 0, 0, 9);
    auto flip = registry->createEffect(L"反転");
    dynamic_cast<Effect::EffectItemCheck&>(*flip->findItem(L"上下反転")).value = 1;
    // The figures fill rows 1 to 6 of the 8, which is the same turned upside down, so the flip
    // leaves the pixel count below unchanged.
    control(4, {registry->createEffect(L"フィルタオブジェクト"), flip});
    auto quieter = registry->createEffect(L"グループ制御(音声)");
    // Halves the volume of the tone, which lies on the layer after this one.
    dynamic_cast<Effect::EffectItemNumber&>(*quieter->findItem(L"音量")).setValueAt(50, 0);
    control(5, {quieter});
    auto tone = std::make_shared<Effect::AudioLoad>();
    tone->file.setFilePath((dir / "tone.wav").wstring().c_str());
    auto sounding = scene->createObject(6, 0, 9);
    sounding->effects = {tone, registry->createEffect(L"音声再生")};
    scene->updateLayers();

    const std::vector<Pixel> before = render(2);
    const std::vector<float> heard = sound(2);
    // The figure (magenta in its white border, 6 × 6) is drawn twice, the
    // copy cut by the frame's edge.
    size_t lit = 0;
    // Red is lit in the magenta and in the white alike, so this counts figure and border together.
    for (const Pixel& p : before)
        lit += p[0] > 0.5f ? 1 : 0;
    // With the group's shift the figure is centred on column 8 - 4 + 2 = 6 and covers columns 3 to
    // 8, 6 × 6 = 36 pixels. The copy is centred on 8 + 4 + 2 = 14 and would cover columns 11 to
    // 16, but the frame ends at 15, which leaves 5 × 6 = 30.
    EXPECT_EQ(lit, 36u + 30u);
    // The time control plays frame 2 as frame 7 (samples 5600 on), at half
    // volume.
    ASSERT_FALSE(heard.empty());
    // Frame 7 starts at 7 * 800 = 5600. Only the order of the frames is reversed: within the frame
    // the samples still run forwards, so sample 10 is 5610.
    EXPECT_NEAR(heard[2 * 10], 0.5f * RiffTest::sampleValue(5600 + 10, 0) / 32768.0f, 1e-4f);

    const std::wstring file = (dir / "controls.plp2").wstring();
    ASSERT_TRUE(Edit::EditService::instance()->saveProject(file, true));
    ASSERT_TRUE(Edit::EditService::instance()->loadProject(file, false, true, false));
    ASSERT_NE(Edit::EditService::instance()->currentScene(), scene);
    expectFrame(before, render(2), "frame 2 after opening");
    const std::vector<float> again = sound(2);
    ASSERT_EQ(again.size(), heard.size());
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_NEAR(again[i], heard[i], 1e-6f) << i;
}

// A project of the camera with its lights, bloom and material, the object
// light, image composite, motion blur, particles, a partial filter and a
// scene change saves, opens and renders the same picture again.
TEST_F(ProjectLoad, CameraAndSceneEffectsSaveOpenAndRenderTheSameAgain)
{
    // Renders on the service's own video worker instead of through the fixture's render(), because
    // motion blur and scene changes ask that worker for further renders of the frame.
    auto renderProgram = [&](int32_t frame) {
        Render::RenderVideoWorker& video = renderScope.instance()->video;
        std::vector<Pixel> out;
        std::promise<void> done;
        video.requestRenderingFrame(Render::RenderTaskType::OneShot, frame,
                                    [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                        // The pixels are read out while the callback still holds
                                        // the target.
                                        out = FrameFixture::read(target);
                                        done.set_value();
                                    });
        done.get_future().wait();
        // The callback uses locals of this function by reference, so the worker must have finished
        // its tasks before they go out of scope.
        video.objectThread().waitAllTasks();
        return out;
    };
    // Finds an item by its label and sets its first value. The cast to a reference throws if the
    // item is of another kind, so a wrong label type fails the test at once.
    auto number = [](const std::shared_ptr<Effect::EffectBase>& effect, const wchar_t* name, double value) {
        dynamic_cast<Effect::EffectItemNumber&>(*effect->findItem(name)).setValueAt(value, 0);
    };
    auto square = [](double size, const char* color) {
        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(size, 0);
        figure->color.fromString(color);
        return figure;
    };

    auto camera = registry->createEffect(L"カメラ制御");
    // Two target layers take in the objects on layers 1 and 2; the composed object on layer 3 is
    // beyond them.
    dynamic_cast<Effect::EffectItemInteger&>(*camera->findItem(L"対象レイヤー数")).value = 2;
    auto sun = registry->createEffect(L"並行光源(カメラ制御)");
    number(sun, L"緯度", 20);
    auto bloom = registry->createEffect(L"ライトブルーム(カメラ制御)");
    number(bloom, L"拡散", 16);
    auto cameraObject = scene->createObject(0, 0, 19);
    // The camera and the lights and bloom that belong to it sit in one object, with the camera
    // first.
    cameraObject->effects = {camera, registry->createEffect(L"環境光(カメラ制御)"), sun, bloom};
    cameraObject->hasLayerRange = true;
    auto near = place(*scene, 1, square(6, "ffffff"), -3, 0, 0, 19);
    auto material = registry->createEffect(L"材質設定(カメラ制御)");
    number(material, L"光沢度", 20);
    near->effects.push_back(material);
    auto far = place(*scene, 2, square(8, "80c0ff"), 3, 0, 0, 19);
    far->effects.push_back(registry->createEffect(L"ライト"));

    auto composed = place(*scene, 3, square(4, "ff0000"), -5, 2, 0, 19);
    auto composite = registry->createEffect(L"画像合成");
    composite->findItem(L"画像")->setFilePath(writePng("blue.png", 2, 2, 0, 0, 255).c_str());
    composed->effects.push_back(composite);
    composed->effects.push_back(registry->createEffect(L"モーションブラー"));
    auto particles = scene->createObject(4, 0, 19);
    auto output = registry->createEffect(L"パーティクル出力");
    number(output, L"出力速度", 30);
    number(output, L"拡散角度", 180);
    // The particle output takes the place of the standard drawing output, so the effects are
    // listed here by hand: the figure to emit, then the output.
    particles->effects = {square(1, "ffff00"), output};
    auto part = registry->createEffect(L"部分フィルタ");
    number(part, L"サイズ", 6);
    auto blur = registry->createEffect(L"ぼかし");
    number(blur, L"範囲", 2);
    auto partObject = scene->createObject(5, 0, 19);
    // The partial filter comes first and the blur after it is the filter it confines to its mask.
    partObject->effects = {part, blur};
    auto change = registry->createEffect(L"シーンチェンジ");
    dynamic_cast<Effect::EffectItemSelect&>(*change->findItem(L"種類")).value = 5; // "スライド"
    // The change lasts from frame 10 to 19 while the other objects start at 0, so frame 14 shows
    // it under way with all of them present.
    auto changeObject = scene->createObject(6, 10, 19);
    changeObject->effects = {change};
    scene->updateLayers();

    const std::vector<Pixel> before = renderProgram(14);
    size_t lit = 0;
    for (const Pixel& p : before)
        lit += p[0] + p[1] + p[2] > 0.1f ? 1 : 0;
    // A blank picture would also match itself after opening, so some of the frame's 128 pixels
    // must be lit before the comparison means anything.
    EXPECT_GT(lit, 20u);

    const std::wstring file = (dir / "camera.plp2").wstring();
    ASSERT_TRUE(Edit::EditService::instance()->saveProject(file, true));
    ASSERT_TRUE(Edit::EditService::instance()->loadProject(file, false, true, false));
    ASSERT_NE(Edit::EditService::instance()->currentScene(), scene);
    expectFrame(before, renderProgram(14), "frame 14 after opening");
}
