// Filter plug-ins built by this suite from the plug-in interface headers
// alone: registered from trusted files and from general plug-ins' tables,
// turned into effects whose items follow the item records, run inside
// object chains by the real video render worker (frames against CPU
// references at 2e-3, half floats) and on sound blocks, and caught when
// they crash in any entry point.
#include "effect/builtin/BuiltinRenderFixture.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/builtin/AudioLoad.h"
#include "effect/builtin/FigureLoad.h"
#include "media/AudioBuffer.h"
#include "menu/OptionList.h"
#include "platform/dll/DynamicLibrary.h"
#include "plugin/FilterPluginEffect.h"
#include "plugin/FilterPluginService.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "system/Strings.h"

#include "PluginHostFixture.h"
#include "RiffWriter.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

using PluginTest::built;
using PluginTest::wide;

// An export of a loaded plug-in (the host's handle stays loaded meanwhile).
template <typename T>
T exported(const std::string& file, const char* name)
{
    std::string error;
    // Loading again only adds a reference to the library the host already holds, and the free
    // below drops it. The returned address therefore stays usable only while the host keeps the
    // plug-in loaded. T must match the export's real signature, because the cast checks nothing.
    void* library = Platform::Dll::loadLibrary(wide(built(file)), error);
    T proc = reinterpret_cast<T>(Platform::Dll::getProcAddress(library, name));
    Platform::Dll::freeLibrary(library, error);
    return proc;
}

// One channel's samples.
std::vector<float> channel(const Media::AudioBuffer& buffer, bool second)
{
    // Copies the samples out, so the result can outlive the buffer and be compared after the next
    // render.
    return {buffer.getChannel(second), buffer.getChannel(second) + buffer.samples};
}

// A wrong index throws from at() and a wrong item type throws std::bad_cast, so a changed item
// order fails the test instead of touching an unrelated item. Indexes follow the order of the
// plug-in's item records.
template <typename T>
T& item(Effect::EffectBase& effect, size_t index)
{
    return dynamic_cast<T&>(*effect.items.at(index));
}

// Adds filter plug-ins to the built-in render fixture. A test calls load() before it creates any
// plug-in effect, because effects are created from the registry that load() builds.
class FilterRender : public BuiltinTest::BuiltinRender {
protected:
    // Registers the plug-ins and makes the registry again, now with their
    // effects after the built-in ones.
    void load(std::initializer_list<const char*> files)
    {
        for (const char* file : files)
            filters.instance()->registerPlugin(wide(built(file)));
        // The old registry is gone before its successor is made. The registration hook is static,
        // so it is set only around makeRegistry() and cleared again, which keeps plug-in effects
        // out of registries made elsewhere. With an empty list, load({}) just rebuilds the
        // registry from the plug-ins already registered by table.
        registry.reset();
        Effect::EffectService::setFilterPluginRegistration(&Plugin::FilterPluginService::registerEffects);
        registry.reset(makeRegistry());
        Effect::EffectService::setFilterPluginRegistration(nullptr);
    }

    System::Singleton<Plugin::FilterPluginService> filters;
};

// Turns byte channels into an opaque pixel in the range 0 to 1; for example 51 becomes 0.2.
Pixel bytes(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

// One filter instance is changed through its items and rendered again for each case, then the
// plug-in's exports tell what it received on the final call. The order of the cases matters for
// those last checks.
TEST_F(FilterRender, FilterPluginChangesTheRenderedFrameThroughItsItems)
{
    load({"testfilter.plf2"});
    ASSERT_NE(registry->findEffectIf(L"Test Filter"), nullptr);
    EXPECT_EQ(registry->findEffectIf(L"Test Filter")->label, L"Test Category");

    // A 4 x 4 square of (51, 153, 255) in the frame's centre, then the filter.
    auto filter = registry->createEffect(L"Test Filter");
    ASSERT_NE(filter, nullptr);
    auto object = place(*scene, 1, square(4, "3399ff"), 0, 0);
    object->effects.push_back(filter); // input, output, then the filters

    struct Case {
        const char* what;
        double level;
        bool swap;
        int mode;
        std::vector<Patch> expected;
    };
    // Swapping red and blue turns (51, 153, 255) into (255, 153, 51); half of that is 127.5, 76.5
    // and 25.5, which rounds to 128, 77 and 26. The patch starts at (6, 2) because a 4 x 4 square
    // is centred in a 16 x 8 frame.
    const Case cases[] = {
        // Swapped, then halved, rounded to whole bytes.
        {"swap and halve", 50, true, 0, {{6, 2, 4, 4, bytes(128, 77, 26)}}},
        {"unchanged", 100, false, 0, {{6, 2, 4, 4, bytes(51, 153, 255)}}},
        {"painted", 100, false, 1, {{6, 2, 4, 4, bytes(0xff, 0x80, 0x00)}}},
        // false drops the image: nothing is drawn.
        {"dropped", 100, false, 2, {}},
    };
    item<Effect::EffectItemColor>(*filter, 2).setRGB(0xff8000);
    ::Test::LogLines log;
    for (const Case& c : cases) {
        item<Effect::EffectItemNumber>(*filter, 0).setValueAt(c.level, 0);
        item<Effect::EffectItemCheck>(*filter, 1).value = c.swap;
        item<Effect::EffectItemSelect>(*filter, 3).value = c.mode;
        expectFrame(reference(c.expected), render(3), c.what);
    }
    // A crashing filter also leaves its object undrawn, which would look the same as the "dropped"
    // case. The clean log tells the two apart.
    EXPECT_FALSE(log.contains("exception")) << log.text();

    // What the plug-in was told on the last call (frame 3 of an object
    // from 0 to 99 in a 16 x 8 scene at 10 frames a second).
    EXPECT_EQ(exported<int (*)()>("testfilter.plf2", "TestLastMode")(), 2);
    EXPECT_EQ(exported<int (*)()>("testfilter.plf2", "TestLastTint")(), 0xff8000);
    const auto* seen = exported<const FILTER_OBJECT_INFO* (*)()>("testfilter.plf2", "TestLastObject")();
    EXPECT_EQ(seen->id, int64_t(object->serial));
    EXPECT_EQ(seen->effect_id, int64_t(filter->instanceId));
    // Frame 3 at 10 frames a second is 0.3 seconds, and the 100 frames from 0 to 99 last 10
    // seconds. The width and height are those of the 4 x 4 image, not of the scene.
    EXPECT_EQ(seen->frame, 3);
    EXPECT_EQ(seen->frame_total, 100);
    EXPECT_DOUBLE_EQ(seen->time, 0.3);
    EXPECT_DOUBLE_EQ(seen->time_total, 10.0);
    EXPECT_EQ(seen->width, 4);
    EXPECT_EQ(seen->height, 4);
    const auto* sceneInfo = exported<const FILTER_SCENE_INFO* (*)()>("testfilter.plf2", "TestLastScene")();
    EXPECT_EQ(sceneInfo->width, W);
    EXPECT_EQ(sceneInfo->height, H);
    EXPECT_EQ(sceneInfo->rate, 10);
    EXPECT_EQ(sceneInfo->scale, 1);
    EXPECT_TRUE(exported<bool (*)()>("testfilter.plf2", "TestTextureSeen")());
}

// Renders, saves, loads and renders again, comparing both the item values and the pixels. The
// first filter is kept through the load so that the reopened one can be compared with it.
TEST_F(FilterRender, FilterEffectSavesOpensAndRendersTheSameAgain)
{
    load({"testfilter.plf2"});
    auto filter = registry->createEffect(L"Test Filter");
    auto object = place(*scene, 1, square(4, "3399ff"), 0, 0);
    object->effects.push_back(filter);
    // Only the level is set here. The check item starts at 1, so the channels are swapped as well
    // and the frame matches the "swap and halve" colours.
    item<Effect::EffectItemNumber>(*filter, 0).setValueAt(50, 0);
    item<Effect::EffectItemColor>(*filter, 2).setRGB(0x123456);
    item<Effect::EffectItemData>(*filter, 5).bytes = {5, 6, 7, 8};
    const std::vector<Pixel> before = render(3);
    expectFrame(reference({{6, 2, 4, 4, bytes(128, 77, 26)}}), before, "before saving");

    const std::wstring file = wide(dir / "filtered.plp2");
    ASSERT_TRUE(Edit::EditService::instance()->saveProject(file, true));
    ASSERT_TRUE(Edit::EditService::instance()->loadProject(file, false, true, false));
    // Loading replaces the project, so the fixture's scene must be fetched again; otherwise
    // render(3) would go on using the scene from before the load.
    scene = Edit::EditService::instance()->currentScene();
    auto loaded = scene->getLayer(1).getObjectAtFrame(3);
    ASSERT_NE(loaded, nullptr);
    // Input, output and filter, in that order, which puts the reopened filter at index 2.
    ASSERT_EQ(loaded->effects.size(), 3u);
    Effect::EffectBase& again = *loaded->effects[2];
    EXPECT_TRUE(again.isSameEffect(*filter));
    // The default has to come from the plug-in's registration and remain 100, even though the
    // saved value is 50.
    EXPECT_DOUBLE_EQ(item<Effect::EffectItemNumber>(again, 0).getDefault(), 100.0);
    EXPECT_EQ(again.items[0]->toString(), filter->items[0]->toString());
    EXPECT_EQ(item<Effect::EffectItemColor>(again, 2).getRGB(), 0x123456u);
    EXPECT_EQ(item<Effect::EffectItemData>(again, 5).bytes, (std::vector<uint8_t>{5, 6, 7, 8}));
    expectFrame(before, render(3), "after opening");
}

// Plays a WAV file through the real audio worker twice, with the filter off and then on, so the
// expected samples come from the same mix and not from a computed tone.
TEST_F(FilterRender, FilterPluginChangesTheRenderedSound)
{
    load({"testfilter.plf2"});
    System::Singleton<Render::RenderService> renderScope;
    scene->audioRate = 8000;
    RiffTest::WavLayout wav;
    wav.sampleRate = 8000;
    wav.data = RiffTest::pcm16(0, 8000, 2);
    ::Test::writeFile(dir / "tone.wav", RiffTest::makeWav(wav));
    auto tone = std::make_shared<Effect::AudioLoad>();
    tone->file.setFilePath((dir / "tone.wav").wstring().c_str());
    auto filter = registry->createEffect(L"Test Filter");
    item<Effect::EffectItemNumber>(*filter, 0).setValueAt(50, 0);
    auto object = scene->createObject(5, 0, 9);
    object->effects = {tone, registry->createEffect(L"音声再生"), filter};
    scene->updateLayers();

    // The frame's sound mixed by the audio render worker, left and right.
    auto sound = [&](int frame) {
        auto& audio = renderScope.instance()->audio;
        auto rendering = audio.requestRenderingBuffer(*scene, frame);
        rendering->done.wait();
        const Media::AudioBuffer& mix = rendering->buffer;
        return std::make_pair(channel(mix, false), channel(mix, true));
    };
    // Disabling the filter gives the reference for the very same frame. With it on, the left
    // channel is halved by the level of 50 and the right one is negated.
    filter->disabled = 1;
    const auto plain = sound(5);
    filter->disabled = 0;
    const auto filtered = sound(5);
    // One frame at 8000 samples a second and 10 frames a second holds 800 samples.
    ASSERT_EQ(plain.first.size(), 800u);
    ASSERT_EQ(filtered.first.size(), plain.first.size());
    // Silence would pass both comparisons, since zero halved or negated is still zero. At least
    // one left sample must be non-zero for the test to mean anything.
    bool heard = false;
    for (size_t i = 0; i < plain.first.size(); ++i) {
        heard = heard || plain.first[i] != 0.0f;
        ASSERT_NEAR(filtered.first[i], plain.first[i] * 0.5f, 1e-6f) << i;
        ASSERT_NEAR(filtered.second[i], -plain.second[i], 1e-6f) << i;
    }
    EXPECT_TRUE(heard);
    EXPECT_GT(exported<int (*)()>("testfilter.plf2", "TestAudioCalls")(), 0);
}

TEST_F(FilterRender, InputPluginMakesTheObjectsImage)
{
    load({"testobject.plf2"});
    Effect::EffectDefine* define = registry->findEffectIf(L"Test Object");
    ASSERT_NE(define, nullptr);
    EXPECT_EQ(define->label, L"カスタムオブジェクト");
    auto input = registry->createEffect(L"Test Object");
    // The kind packs the media above the low byte that holds the role.
    EXPECT_EQ(input->getKind(), (Effect::MediaVideo << 8) | Effect::RoleInput);
    place(*scene, 1, input, 0, 0);
    item<Effect::EffectItemColor>(*input, 2).setRGB(0x00ff00);

    // Mode 0: a 4 x 2 image of the tint.
    expectFrame(reference({{6, 3, 4, 2, bytes(0, 255, 0)}}), render(0), "made");
    EXPECT_FALSE(exported<bool (*)()>("testobject.plf2", "TestFramebufferBeforeSet")());
    EXPECT_TRUE(exported<bool (*)()>("testobject.plf2", "TestFramebufferAfterSet")());
    // Mode 1 returns true without an image: nothing is drawn.
    item<Effect::EffectItemSelect>(*input, 3).value = 1;
    expectFrame(reference({}), render(0), "no image");
}

// Two objects share a layer: the one at frames 0 to 9 carries the crashing filter, the one at 10
// to 19 does not. Rendering frame 10 after the crash shows that the worker still runs.
TEST_F(FilterRender, PluginCrashingWhileFilteringIsLoggedAndRenderingGoesOn)
{
    load({"crashvideo.plf2"});
    auto crashing = registry->createEffect(L"Test Filter");
    ASSERT_NE(crashing, nullptr);
    auto object = place(*scene, 1, square(4, "3399ff"), 0, 0, 0, 9);
    object->effects.push_back(crashing);
    place(*scene, 1, square(4, "3399ff"), 0, 0, 10, 19);

    ::Test::LogLines log;
    // The crash leaves out the whole object; the square is not drawn unfiltered either.
    expectFrame(reference({}), render(0), "crashed object left out");
    // 0xC0000005 is the Windows code for an access violation. The searched text stops right after
    // it, so whatever follows the code in the message is not compared.
    EXPECT_TRUE(log.contains("table.func_proc_video() structured exception in "
                             "Plugin::FilterPluginEffect::filterVideo() [Code: 0xC0000005"))
        << log.text();
    EXPECT_TRUE(log.contains("Plugin: Test Filter 1.0]")) << log.text();
    expectFrame(reference({{6, 2, 4, 4, bytes(51, 153, 255)}}), render(10), "next object drawn");
}

// Sound blocks handed to the effect as the audio object worker does.
class FilterSound : public FilterRender {
protected:
    // Frame 12 and sample position 4410 are fixed, so what the plug-in sees depends on the
    // object's start: an object starting at frame 10 is at its own frame 2. The sample count also
    // sets the length of the sound that inputAudio() makes.
    Render::RenderObjectContext context(const Edit::ObjectPtr& object, int32_t samples)
    {
        Render::RenderObjectContext made;
        made.scene = scene.get();
        made.frame = 12;
        made.time = 12.0;
        made.bindObject(object);
        made.sampleCount = samples;
        made.samplePosition = 4410;
        return made;
    }
    // An empty right channel makes a mono buffer. Otherwise both vectors must have the same
    // length, because the buffer is sized from the left one alone.
    static Effect::AudioPointer sound(std::vector<float> left, std::vector<float> right)
    {
        auto buffer = std::make_unique<Media::AudioBuffer>();
        buffer->allocate(uint32_t(left.size()), right.empty() ? 1 : 2);
        std::copy(left.begin(), left.end(), buffer->getChannel(false));
        if (!right.empty())
            std::copy(right.begin(), right.end(), buffer->getChannel(true));
        return buffer;
    }
};

// Calls the effect directly, without the audio worker, for stereo, mono and no input, using one
// context throughout.
TEST_F(FilterSound, FilterPluginChangesTheSound)
{
    load({"testfilter.plf2"});
    auto filter = registry->createEffect(L"Test Filter");
    item<Effect::EffectItemNumber>(*filter, 0).setValueAt(50, 0);
    scene->audioRate = 44100;
    auto object = scene->createObject(1, 10, 29);
    object->effects = {filter};

    auto ctx = context(object, 4);
    // Stereo: the first channel halved, the second negated.
    auto out = filter->filterAudio(ctx, sound({0.5f, -0.25f, 1.0f, 0.0f}, {0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(channel(*out, false), (std::vector<float>{0.25f, -0.125f, 0.5f, 0.0f}));
    EXPECT_EQ(channel(*out, true), (std::vector<float>{-0.1f, -0.2f, -0.3f, -0.4f}));
    const auto* seen = exported<const FILTER_OBJECT_INFO* (*)()>("testfilter.plf2", "TestLastObject")();
    EXPECT_EQ(seen->sample_index, 4410);
    EXPECT_EQ(seen->sample_num, 4);
    EXPECT_EQ(seen->channel_num, 2);
    // Frames 10 to 29 at 4410 samples a frame.
    EXPECT_EQ(seen->sample_total, 20 * 4410);
    EXPECT_EQ(seen->frame, 2);
    EXPECT_EQ(exported<const FILTER_SCENE_INFO* (*)()>("testfilter.plf2", "TestLastScene")()->sample_rate, 44100);

    // Mono: both channels read the one channel, and the write of the second
    // lands in it last.
    out = filter->filterAudio(ctx, sound({0.5f, 1.0f}, {}));
    ASSERT_NE(out, nullptr);
    // The result is the negated input, -0.5 from 0.5, and not the negated half, -0.25. The second
    // channel's write replaced the first one's and was worked out from the original samples.
    EXPECT_EQ(channel(*out, false), (std::vector<float>{-0.5f, -1.0f}));
    EXPECT_EQ(exported<const FILTER_OBJECT_INFO* (*)()>("testfilter.plf2", "TestLastObject")()->channel_num, 1);

    // Without sound the plug-in reads silence of the context's length.
    out = filter->inputAudio(ctx);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->samples, 4u);
    EXPECT_EQ(out->channels, 2);
    // Negated silence is negative zero, which compares equal to zero, so the right channel still
    // matches.
    EXPECT_EQ(channel(*out, true), (std::vector<float>(4, 0.0f)));
}

TEST_F(FilterSound, PluginCrashingOnSoundIsReportedAndTheNextCallRuns)
{
    load({"crashaudio.plf2"});
    auto crashing = registry->createEffect(L"Test Filter");
    auto object = scene->createObject(1, 0, 9);
    auto ctx = context(object, 2);
    const std::string error = ::Test::errorText([&] { crashing->filterAudio(ctx, sound({1, 1}, {1, 1})); });
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the entry point's name.
    EXPECT_EQ(error.rfind("table.func_proc_audio() structured exception", 0), 0u) << error;
    EXPECT_NE(error.find("[Place]\nPlugin::FilterPluginEffect::filterAudio()"), std::string::npos) << error;
    EXPECT_NE(error.find("[Plugin]\nTest Filter 1.0"), std::string::npos) << error;
    // The plug-in's lock was let go: the next call gets through to it again.
    const std::string again = ::Test::errorText([&] { crashing->inputAudio(ctx); });
    // The message names inputAudio(), so it comes from the second call and is not the first error
    // seen again.
    EXPECT_NE(again.find("Plugin::FilterPluginEffect::inputAudio()"), std::string::npos) << again;
}

// Tables handed over by a general plug-in, made here.
struct TableCase {
    const char* what;
    int32_t flag;
    const char* error; // null: registered
    // Compared only for tables that are registered; refused rows leave them at zero.
    uint8_t role, media, filterObject;
};

// Fills the video entry of the hand-made tables. Their audio entry stays null even where the flag
// includes audio, so registration has to go by the flag.
bool none(FILTER_PROC_VIDEO*) { return false; }

TEST_F(FilterRender, TableFlagsGiveRoleMediaAndFilterObject)
{
    // Bit 1 is video, 2 audio, 4 input and 8 filter object. So 3 | 8 gives role 3 with media 3 and
    // the filter object mark, while 1 | 4 | 8 gives role 1 with media 1 and the mark ignored.
    const TableCase cases[] = {
        {"neither video nor audio", 0, "invalid filter plugin flag", 0, 0, 0},
        {"input", 1 | 4, nullptr, 1, 1, 0},
        {"audio filter", 2, nullptr, 3, 2, 0},
        {"filter object of both", 3 | 8, nullptr, 3, 3, 1},
        {"input is never a filter object", 1 | 4 | 8, nullptr, 1, 1, 0},
    };
    static void* noItems[] = {nullptr};
    // All names are built before the first c_str() is taken, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<std::wstring> names;
    for (const TableCase& c : cases)
        names.push_back(System::fromUtf8(c.what));
    for (size_t i = 0; i < std::size(cases); ++i) {
        FILTER_PLUGIN_TABLE table{cases[i].flag, 0, names[i].c_str(), nullptr, L"info", noItems, &none, nullptr};
        ::Test::LogLines log;
        const size_t before = filters.instance()->plugins().size();
        filters.instance()->registerPlugin(&table);
        if (cases[i].error) {
            EXPECT_EQ(filters.instance()->plugins().size(), before) << cases[i].what;
            EXPECT_TRUE(log.contains("フィルタプラグインの登録に失敗しました")) << log.text();
            EXPECT_TRUE(log.contains(cases[i].error)) << log.text();
        }
    }
    // No files to add: this rebuilds the registry so that the tables registered above become
    // effects that can be looked up.
    load({});
    for (size_t i = 0; i < std::size(cases); ++i) {
        Effect::EffectDefine* define = registry->findEffectIf(names[i]);
        if (cases[i].error) {
            EXPECT_EQ(define, nullptr) << cases[i].what;
            continue;
        }
        ASSERT_NE(define, nullptr) << cases[i].what;
        auto effect = registry->createEffect(names[i]);
        EXPECT_EQ(effect->role, cases[i].role) << cases[i].what;
        EXPECT_EQ(effect->media, cases[i].media) << cases[i].what;
        EXPECT_EQ(effect->filterObject, cases[i].filterObject) << cases[i].what;
        EXPECT_EQ(effect->queryMedia(0), cases[i].media == 3 ? 1 : 0) << cases[i].what;
        // The tables give no label, so the host's own one appears, chosen by role.
        EXPECT_EQ(define->label, cases[i].role == 1 ? L"カスタムオブジェクト" : L"加工") << cases[i].what;
    }
}

TEST_F(FilterRender, ItemRecordsBecomeItemsAndUnknownKindsAreRefused)
{
    load({"testfilter.plf2"});
    auto effect = registry->createEffect(L"Test Filter");
    ASSERT_EQ(effect->items.size(), 7u);
    const auto& level = item<Effect::EffectItemNumber>(*effect, 0);
    EXPECT_EQ(level.name, L"Level");
    EXPECT_DOUBLE_EQ(level.getDefault(), 100.0);
    EXPECT_EQ(level.scale, 10);
    EXPECT_EQ(level.maximum, 2000);
    EXPECT_EQ(item<Effect::EffectItemCheck>(*effect, 1).value, 1);
    EXPECT_EQ(item<Effect::EffectItemColor>(*effect, 2).getRGB(), 0x102030u);
    const auto& mode = item<Effect::EffectItemSelect>(*effect, 3);
    ASSERT_NE(mode.list, nullptr);
    EXPECT_EQ(mode.list->options.size(), 3u);
    EXPECT_EQ(mode.list->getSourceLabel(2), std::wstring(L"Drop"));
    EXPECT_TRUE(effect->canAcceptFile(nullptr, L"/tmp/picture.PNG"));
    EXPECT_FALSE(effect->canAcceptFile(nullptr, L"/tmp/clip.avi"));
    EXPECT_EQ(item<Effect::EffectItemData>(*effect, 5).bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(effect->items[6]->kind, Effect::EffectItem::KindGroupLabel);
    EXPECT_EQ(effect->items[6]->hidden, 1);

    // A number reaches the plug-in at single precision; the file path and
    // the data bytes as the item's own storage.
    item<Effect::EffectItemNumber>(*effect, 0).setValueAt(0.1, 0);
    item<Effect::EffectItemFile>(*effect, 4).path = L"/tmp/picture.png";
    item<Effect::EffectItemData>(*effect, 5).bytes = {9, 8, 7, 6};
    auto object = scene->createObject(1, 0, 9);
    Render::RenderObjectContext ctx;
    ctx.scene = scene.get();
    ctx.bindObject(object);
    ctx.sampleCount = 1;
    // Used here only to make the host pass the item values to the plug-in; the sound itself does
    // not matter.
    ASSERT_NE(effect->inputAudio(ctx), nullptr);
    EXPECT_EQ(exported<double (*)()>("testfilter.plf2", "TestLastLevel")(), double(0.1f));
    EXPECT_NE(exported<double (*)()>("testfilter.plf2", "TestLastLevel")(), 0.1);
    EXPECT_EQ(std::wstring(exported<const wchar_t* (*)()>("testfilter.plf2", "TestLastFile")()), L"/tmp/picture.png");
    EXPECT_EQ(exported<const unsigned char* (*)()>("testfilter.plf2", "TestLastBlob")()[0], 9);
    // A later instance starts from the registered defaults, not from what
    // was last written into the records.
    auto later = registry->createEffect(L"Test Filter");
    EXPECT_DOUBLE_EQ(item<Effect::EffectItemNumber>(*later, 0).getValue(ctx), 100.0);

    // A select item's value always names one of its options, so that it can
    // be written into a project.
    static const FILTER_ITEM_SELECT_OPTION twoOptions[] = {{L"A", 4, 0}, {L"B", 7, 0}, {nullptr, 0, 0}};
    // The value 9 matches neither 4 nor 7, so the item falls back to the first option, 4, which is
    // written as "A". Without options, as in the next record, the value 3 is kept and written as a
    // number.
    static FILTER_ITEM_SELECT outside = {L"select", L"Outside", 9, 0, twoOptions};
    static FILTER_ITEM_SELECT empty = {L"select", L"Empty", 3, 0, nullptr};
    static void* selectItems[] = {&outside, &empty, nullptr};
    FILTER_PLUGIN_TABLE selects{1, 0, L"Select Filter", nullptr, L"selects", selectItems, &none, nullptr};
    filters.instance()->registerPlugin(&selects);
    load({});
    auto chooser = registry->createEffect(L"Select Filter");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(item<Effect::EffectItemSelect>(*chooser, 0).value, 4);
    EXPECT_EQ(chooser->items[0]->toString(), "A");
    EXPECT_EQ(item<Effect::EffectItemSelect>(*chooser, 1).value, 3);
    EXPECT_EQ(chooser->items[1]->toString(), "3");

    // A record of an unknown kind fails the effect's registration.
    static FILTER_ITEM_CHECK slider = {L"slider", L"Odd", false};
    static void* oddItems[] = {&slider, nullptr};
    FILTER_PLUGIN_TABLE odd{1, 0, L"Odd Filter", nullptr, L"odd", oddItems, &none, nullptr};
    filters.instance()->registerPlugin(&odd);
    ::Test::LogLines log;
    load({});
    EXPECT_EQ(registry->findEffectIf(L"Odd Filter"), nullptr);
    EXPECT_TRUE(log.contains("invalid item type")) << log.text();
}

} // namespace
