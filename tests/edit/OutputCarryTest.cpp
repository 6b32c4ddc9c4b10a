// An output effect that takes the place of another keeps what the two share:
// the picture of a separated movie stays where the user put it, its sound
// keeps its volume. Files are read as they are written.
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "support/TempDir.h"
#include "system/IniFile.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr wchar_t movieInput[] = L"テスト動画音声";
constexpr wchar_t oddOutput[] = L"テスト出力";

const Effect::EffectItemSelect::SharedList* blendModes()
{
    struct Modes : Effect::EffectItemSelect::SharedList {
        Modes()
        {
            insert(0, L"通常");
            insert(1, L"加算");
            insert(2, L"減算");
        }
    };
    static const Modes modes;
    return &modes;
}

// The drawing items of the standard picture outputs, as they declare them.
class PictureItems {
public:
    explicit PictureItems(Effect::EffectItemList& items)
        : x(items, L"X", 0, -100000, 100000, 0.01), y(items, L"Y", 0, -100000, 100000, 0.01),
          z(items, L"Z", 0, -100000, 100000, 0.01), zoom(items, L"拡大率", 100, 0, 10000, 0.001),
          transparency(items, L"透明度", 0, 0, 100, 0.01), blend(items, L"合成モード", 0, blendModes())
    {
    }
    Effect::EffectItemNumber x, y, z, zoom, transparency;
    Effect::EffectItemSelect blend;
};

class SoundItems {
public:
    explicit SoundItems(Effect::EffectItemList& items)
        : volume(items, L"音量", 100, 0, 1000, 0.01), pan(items, L"左右", 0, -100, 100, 0.01)
    {
    }
    Effect::EffectItemNumber volume, pan;
};

class PictureOutput : public Effect::EffectBase {
public:
    PictureOutput() : EffectBase(Effect::EffectName::VideoOutput, Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo), picture(items) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<PictureOutput>(); }
    PictureItems picture;
};

class MovieOutput : public Effect::EffectBase {
public:
    MovieOutput()
        : EffectBase(Effect::EffectName::MovieOutput, Effect::RoleOutput, Effect::MediaVideoAudio,
                     Effect::MediaVideoAudio),
          picture(items), sound(items)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<MovieOutput>(); }
    PictureItems picture;
    SoundItems sound;
};

class SoundOutput : public Effect::EffectBase {
public:
    SoundOutput() : EffectBase(Effect::EffectName::AudioOutput, Effect::RoleOutput, Effect::MediaAudio, Effect::MediaAudio), sound(items) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<SoundOutput>(); }
    SoundItems sound;
};

// An output whose items share names with the standard ones but not always
// their kind, step or range, with one item of its own.
class OddOutput : public Effect::EffectBase {
public:
    OddOutput()
        : EffectBase(oddOutput, Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo),
          x(items, L"X", 0, -500, 500, 1), transparency(items, L"透明度", false), brightness(items, L"輝度", 100, 0, 200, 0.1)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<OddOutput>(); }
    Effect::EffectItemNumber x;
    Effect::EffectItemCheck transparency;
    Effect::EffectItemNumber brightness;
};

class MovieInput : public Effect::EffectBase {
public:
    MovieInput() : EffectBase(movieInput, Effect::RoleInput, Effect::MediaVideoAudio, Effect::MediaVideoAudio) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<MovieInput>(); }
    // Carries sound, on one track.
    int32_t queryMedia(int32_t) override { return 1; }
};

struct OutputCarry : testing::Test {
    OutputCarry()
    {
        registry.registerEffect<MovieInput>();
        registry.registerEffect<PictureOutput>();
        registry.registerEffect<MovieOutput>();
        registry.registerEffect<SoundOutput>();
        registry.registerEffect<OddOutput>();
    }

    Effect::EffectService registry;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    Edit::EditService& service = *Edit::EditService::instance();
    Undo::UndoService& undo = *Undo::UndoService::instance();
    ::Test::TempDir dir;

    Edit::Scene& scene() { return *service.currentScene(); }
    std::wstring path(const std::string& name) const { return System::fromUtf8((dir / name).string()); }
    std::string saveText()
    {
        service.project.saveProjectFile(path("state.plp2"));
        return ::Test::readFile(dir / "state.plp2");
    }

    // A movie on layer 0, frames 0 to 99 with a point at 50, whose output
    // the user has placed: X moves along the points, the others stand.
    Edit::ObjectPtr placedMovie()
    {
        Edit::ObjectPtr movie;
        {
            Edit::UpdateSection edit(&service);
            edit.updateLayer = true;
            movie = edit.scene->createObjectWithEffect(movieInput, 0, 0, 99);
        }
        Edit::EditCommand(service).createSection(movie, 50);
        Edit::UpdateSection edit(&service);
        auto& output = dynamic_cast<MovieOutput&>(*movie->effects.at(1));
        output.picture.x.fromString("720.00,400.00,100.00,直線移動,0");
        output.picture.y.fromString("380");
        output.picture.zoom.fromString("30");
        output.picture.transparency.fromString("25");
        output.picture.transparency.hidden = 1;
        output.picture.blend.fromString("減算");
        output.sound.volume.fromString("50");
        output.sound.pan.fromString("-30");
        return movie;
    }

    // The text form of every named item of the effect.
    static std::map<std::wstring, std::string> itemTexts(const Effect::EffectBase& effect)
    {
        std::map<std::wstring, std::string> texts;
        for (const Effect::EffectItem* item : effect.items)
            texts[item->name.str()] = item->toString() + (item->hidden ? " hidden" : "");
        return texts;
    }

    void expectUndoGivesBack(const std::string& before, const std::string& after)
    {
        for (int round = 0; round < 2; ++round) {
            undo.undo();
            EXPECT_EQ(saveText(), before);
            undo.redo();
            EXPECT_EQ(saveText(), after);
        }
    }
};

// What the placed movie's output holds, item by item.
const std::map<std::wstring, std::string> placedPicture{
    {L"X", "720.00,400.00,100.00,直線移動,0"}, {L"Y", "380.00"}, {L"Z", "0.00"}, {L"拡大率", "30.000"},
    {L"透明度", "25.00 hidden"}, {L"合成モード", "減算"}};
const std::map<std::wstring, std::string> placedSound{{L"音量", "50.00"}, {L"左右", "-30.00"}};

} // namespace

TEST_F(OutputCarry, SharedItemsTravelByNameAndKindOthersStayDefaultOrAreDropped)
{
    const Edit::ObjectPtr movie = placedMovie();
    const Effect::EffectBase& from = *movie->effects.at(1);
    struct Row {
        const wchar_t* output;
        std::map<std::wstring, std::string> expected;
    };
    const Row rows[] = {
        // Every drawing item is shared; the sound is dropped.
        {Effect::EffectName::VideoOutput, placedPicture},
        // Only the sound is shared.
        {Effect::EffectName::AudioOutput, placedSound},
        // X in whole steps and within -500 .. 500; 透明度 is a check box
        // there (another kind: its default), 輝度 its own (its default).
        {oddOutput, {{L"X", "500,400,100,直線移動,0"}, {L"透明度", "0"}, {L"輝度", "100.0"}}},
    };
    for (const Row& row : rows) {
        const std::shared_ptr<Effect::EffectBase> to = registry.findEffect(row.output).createEffect();
        Edit::EffectManager::carryOverItems(from, *to);
        EXPECT_EQ(itemTexts(*to), row.expected) << System::toUtf8(row.output);
    }
    // The old output is left as it was.
    std::map<std::wstring, std::string> all = placedPicture;
    all.insert(placedSound.begin(), placedSound.end());
    EXPECT_EQ(itemTexts(from), all);
}

// Every way a user's command replaces an object's output keeps what the
// two outputs share, one undo step that gives back the exact project; a
// project file read is taken as it is written.
TEST_F(OutputCarry, EveryCommandThatReplacesTheOutputKeepsTheSharedItems)
{
    // An alias that names the picture output and one value of its own.
    const std::wstring alias = path("picture.effect");
    ::Test::writeFile(dir / "picture.effect", "[Effect.0]\r\neffect.name=標準描画\r\nY=-5\r\n");
    struct Row {
        const char* way;
        std::function<void(Edit::EditCommand&, const Edit::ObjectPtr&)> run;
        std::map<std::wstring, std::string> picture;
    };
    std::map<std::wstring, std::string> aliasPicture = placedPicture;
    aliasPicture[L"Y"] = "-5.00";
    aliasPicture[L"透明度"] = "25.00"; // the alias names no hidden items
    const Row rows[] = {
        {"separate sound", [](Edit::EditCommand& c, const Edit::ObjectPtr&) { c.separateAudioObject(); }, placedPicture},
        {"set effect",
         [](Edit::EditCommand& c, const Edit::ObjectPtr& o) { c.setEffect(o, Effect::EffectName::VideoOutput, nullptr, false); },
         placedPicture},
        {"effect alias", [&](Edit::EditCommand& c, const Edit::ObjectPtr& o) { EXPECT_TRUE(c.loadEffectAlias(o, alias, nullptr, false)); },
         aliasPicture},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        service.closeProject();
        const Edit::ObjectPtr movie = placedMovie();
        service.clearSelectObject(false);
        service.addSelectObject(movie, false);
        const std::string before = saveText();
        Edit::EditCommand command(service);
        row.run(command, movie);
        ASSERT_EQ(std::wstring(movie->effects.at(1)->name), Effect::EffectName::VideoOutput);
        EXPECT_EQ(itemTexts(*movie->effects.at(1)), row.picture);
        const std::string after = saveText();
        // The saved text holds the placed values under the picture output.
        System::IniFile file;
        file.loadMemory(after);
        const System::IniFile::SectionRef saved = file.getSection("0.1");
        EXPECT_EQ(saved.findValue("effect.name").text, "標準描画");
        EXPECT_EQ(saved.findValue("X").text, "720.00,400.00,100.00,直線移動,0");
        EXPECT_EQ(saved.findValue("拡大率").text, "30.000");
        expectUndoGivesBack(before, after);
    }
}

TEST_F(OutputCarry, SeparatedSoundKeepsTheVolumeAndPanOfTheMovie)
{
    const Edit::ObjectPtr movie = placedMovie();
    service.addSelectObject(movie, false);
    Edit::EditCommand(service).separateAudioObject();
    ASSERT_EQ(scene().getLayer(1).objects.size(), 1u);
    const Edit::ObjectPtr sound = scene().getLayer(1).objects[0];
    ASSERT_EQ(std::wstring(sound->effects.at(1)->name), Effect::EffectName::AudioOutput);
    EXPECT_EQ(itemTexts(*sound->effects[1]), placedSound);
    EXPECT_EQ(itemTexts(*movie->effects.at(1)), placedPicture);
}

TEST_F(OutputCarry, AProjectFileIsReadAsWrittenWithoutCarrying)
{
    // The movie's own output comes first with its input; the file then
    // names the picture output with one value: the rest are its defaults.
    ::Test::writeFile(dir / "read.plp2", "[project]\r\n[scene.0]\r\nscene=0\r\nvideo.width=64\r\nvideo.height=36\r\n"
                                         "video.rate=30\r\nvideo.scale=1\r\n[0]\r\nlayer=0\r\nframe=0,99\r\n"
                                         "[0.0]\r\neffect.name=テスト動画音声\r\n[0.1]\r\neffect.name=標準描画\r\n"
                                         "Y=-5\r\n");
    ASSERT_TRUE(service.loadProject(path("read.plp2"), false, true, false));
    const Edit::ObjectPtr movie = scene().getLayer(0).objects.at(0);
    ASSERT_EQ(std::wstring(movie->effects.at(1)->name), Effect::EffectName::VideoOutput);
    EXPECT_EQ(itemTexts(*movie->effects[1]),
              (std::map<std::wstring, std::string>{{L"X", "0.00"}, {L"Y", "-5.00"}, {L"Z", "0.00"}, {L"拡大率", "100.000"},
                                                   {L"透明度", "0.00"}, {L"合成モード", "通常"}}));
}
