// The effect registry: registration numbers, lookups by name, menu lists,
// default parameter files and alias files.
#include "EffectTestSupport.h"

#include <filesystem>
#include <stdexcept>

#include "effect/KnownMovements.h"
#include "support/TempDir.h"
#include "system/FileName.h"

using namespace Effect;
using EffectTest::ConfigurableEffect;

namespace {

// Expands a leading variable such as %Default% or %Alias% with the same FileName helper the
// product has, so a test touches the file under its real location. The wide result goes through
// UTF-8 because the names are Japanese.
std::filesystem::path dataPath(const std::wstring& variablePath)
{
    return std::filesystem::path(System::toUtf8(System::FileName::makeExpandedPath(variablePath)));
}

// Turns a menu list into plain names so that one comparison checks content, order and length
// together.
std::vector<std::wstring> names(const std::vector<EffectMenuDefine*>& list)
{
    std::vector<std::wstring> out;
    for (auto* entry : list)
        out.push_back(entry->getName());
    return out;
}

// Adds nothing to the base fixture, which supplies service. The tests rely on numbering that
// starts afresh in each of them: the first effect registered gets 9 again.
class Registry : public EffectTest::RegistryTest {};

} // namespace

TEST_F(Registry, BuiltInMovementsInOrder)
{
    const wchar_t* expected[] = {L"移動無し",           L"再生範囲",   L"直線移動",
                                 L"直線移動(時間制御)", L"補間移動",   L"補間移動(時間制御)",
                                 L"ランダム移動",       L"瞬間移動",   L"移動量指定"};
    // The index is also the expected order. The nine built-ins hold 0 to 8, so the next number
    // handed out is 9.
    for (int i = 0; i < 9; ++i) {
        MovementDefine& define = service.findMovement(expected[i]);
        EXPECT_EQ(define.order, i);
        EXPECT_EQ(define.getConfigSectionName(), "Movement." + System::toUtf8(expected[i]));
        EXPECT_EQ(define.label, L"");
        EXPECT_EQ(define.hide, 0);
    }
    // These compare addresses, not contents: code that tests a movement against a KnownMovements
    // pointer works only while the registry holds that very object.
    EXPECT_EQ(KnownMovements::noMove, service.findMovement(L"移動無し").movement.get());
    EXPECT_EQ(KnownMovements::linearSpeed, service.findMovement(L"直線移動(時間制御)").movement.get());
    EXPECT_EQ(KnownMovements::movieRange, service.findMovement(L"再生範囲").movement.get());
    // FAIL returns from the test instead of throwing, so the handler below cannot mistake a
    // missing exception for the expected one.
    try {
        service.findMovement(L"存在しない");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("not found movement."), std::string::npos);
    }

    auto list = service.getSortedMovementList();
    ASSERT_EQ(list.size(), 8u); // the play range is offered only by the items that ask for it
    EXPECT_EQ(list.front()->getName(), L"移動無し");
    EXPECT_EQ(list.back()->getName(), L"移動量指定");
    // The callback appends the play range at the end, yet it comes out at index 1. Sorting by
    // order therefore has to happen after the callback has run.
    list = service.getSortedMovementList([&](std::vector<MovementDefine*>& movements) {
        movements.push_back(&service.findMovement(L"再生範囲"));
    });
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[1]->getName(), L"再生範囲");
}

TEST_F(Registry, EffectsTakeNumbersAfterTheMovements)
{
    // Registration hands back the prototype, the same object the define keeps, and an empty
    // pointer when it fails.
    auto prototype = service.registerEffect<EffectTest::SampleEffect>();
    ASSERT_TRUE(prototype);
    EffectDefine& define = service.findEffect(L"テスト入力");
    EXPECT_EQ(define.prototype, prototype);
    EXPECT_EQ(define.order, 9);
    EXPECT_EQ(define.label, L"テスト分類");
    EXPECT_EQ(define.getConfigSectionName(), "Effect.テスト入力");

    // A duplicate is refused with one report but uses up its number.
    {
        // The capture lives in its own block so that it covers just this refused registration.
        EffectTest::LogCapture log;
        EXPECT_FALSE(service.registerEffect<EffectTest::SampleEffect>());
        EXPECT_EQ(log.count("エフェクトの登録に失敗しました[テスト入力]\n\n同じ名前のものが既に登録されています"), 1u);
    }
    auto other = service.registerEffect<ConfigurableEffect>(L"次の効果", RoleFilter, MediaVideo, MediaVideo);
    ASSERT_TRUE(other);
    // The sample took 9 and the refused duplicate 10, which leaves 11 here.
    EXPECT_EQ(service.findEffect(L"次の効果").order, 11);
    // Registering prepares the prototype itself: its initialisation and its resource creation have
    // each run exactly once by now.
    EXPECT_EQ(other->initializeCount, 1);
    EXPECT_EQ(other->resourceCount, 1);
}

// An effect whose constructor fails, as a built-in whose shader the device
// refuses would.
class FailingEffect : public EffectBase {
public:
    FailingEffect() : EffectBase(L"失敗する効果", RoleFilter, MediaVideo, MediaVideo)
    {
        // Thrown after the base part is complete, so the failure comes from inside construction
        // and registerEffect never gets an object to enter.
        throw std::runtime_error("shader refused");
    }
    // Never reached, because no object of this class finishes its construction.
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
};

TEST_F(Registry, FailedEffectIsLeftOutButUsesUpItsNumber)
{
    {
        // registerEffect must catch the exception, log its text once and return an empty pointer.
        // An exception that escaped would end this test.
        EffectTest::LogCapture log;
        EXPECT_FALSE(service.registerEffect<FailingEffect>());
        EXPECT_EQ(log.count("shader refused"), 1u);
    }
    // findEffectIf answers null for an unknown name, where findEffect throws.
    EXPECT_EQ(service.findEffectIf(L"失敗する効果"), nullptr);
    service.registerEffect<EffectTest::SampleEffect>();
    // The failed attempt used up 9, so the sample gets 10.
    EXPECT_EQ(service.findEffect(L"テスト入力").order, 10);
}

TEST_F(Registry, InstancesShareThePrototypesResource)
{
    auto prototype = service.registerEffect<EffectTest::SampleEffect>();
    auto a = std::dynamic_pointer_cast<EffectTest::SampleEffect>(service.createEffect(L"テスト入力"));
    auto b = std::dynamic_pointer_cast<EffectTest::SampleEffect>(service.createEffect(L"テスト入力"));
    ASSERT_TRUE(a && b);
    // Two instances are separate objects with their own ids, but the resource of the first is
    // traced back to the prototype through sharedFrom. The prototype itself is never handed out.
    EXPECT_NE(a->instanceId, b->instanceId);
    EXPECT_NE(a, prototype);
    EXPECT_EQ(a->sharedFrom, prototype->instanceId);
    EXPECT_EQ(a->name, prototype->name);
    // createEffect returns null for an unregistered name instead of throwing, so callers have to
    // test the result.
    EXPECT_EQ(service.createEffect(L"未登録"), nullptr);
}

TEST_F(Registry, UnknownNamesAreReportedAsTheyStand)
{
    // The percent signs matter: a name used as a format string would come out changed, or read
    // arguments that were never passed. The message must carry it character for character.
    for (const wchar_t* name : {L"未登録", L"%s%n%ls%d", L"100%"}) {
        try {
            service.findEffect(name);
            FAIL();
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("not found effect."), std::string::npos);
            // The name has to fill a line of its own below the note heading, which the two line
            // breaks in the search text check.
            EXPECT_NE(text.find("[Note]\n" + System::toUtf8(name) + "\n"), std::string::npos) << text;
        }
        EXPECT_ANY_THROW(service.findGvoEffect(name));
    }
    service.registerEffect<EffectTest::SampleEffect>();
    // Comparing addresses shows that both lookups lead to the same define, not to a copy.
    EXPECT_EQ(&service.findGvoEffect(L"テスト入力"), &service.findEffect(L"テスト入力"));
}

TEST_F(Registry, DefaultEffectByClass)
{
    // Before the class is registered the lookup by type throws, as it returns a reference and has
    // no null to give.
    EXPECT_ANY_THROW(service.getDefaultEffect<EffectTest::SampleEffect>());
    auto prototype = service.registerEffect<EffectTest::SampleEffect>();
    EXPECT_EQ(&service.getDefaultEffect<EffectTest::SampleEffect>(), prototype.get());
}

TEST_F(Registry, MenuListsByCodeMediaAndType)
{
    // Registered in this order, so their order values ascend.
    service.registerEffect<ConfigurableEffect>(L"映像入力", RoleInput, MediaVideo, MediaVideo);
    service.registerEffect<ConfigurableEffect>(L"音声入力", RoleInput, MediaAudio, MediaAudio);
    service.registerEffect<ConfigurableEffect>(L"映像フィルタ", RoleFilter, MediaVideo, MediaVideo, 1);
    service.registerEffect<ConfigurableEffect>(L"音声フィルタ", RoleFilter, MediaAudio, MediaAudio, 0);
    service.registerEffect<ConfigurableEffect>(L"制御", RoleControl, MediaVideo, 5);
    service.registerEffect<ConfigurableEffect>(L"フィルタ制御", RoleControl, MediaVideo, MediaVideo, 1);
    service.registerEffect<ConfigurableEffect>(L"出力", RoleOutput, MediaVideo, MediaVideo);
    auto withInput = service.registerEffect<ConfigurableEffect>(L"入力付き出力", RoleOutput, MediaVideo, MediaVideo);
    // Having an input define is what brings this output into the list for code 200, where the
    // plain output is missing. The input must already be registered, or findEffect throws.
    withInput->inputDefine = &service.findEffect(L"映像入力");
    // The final true hides the effect. It matches the role and media of the first input but
    // appears in none of the expected lists.
    service.registerEffect<ConfigurableEffect>(L"隠し", RoleInput, MediaVideo, MediaVideo, 0, true);

    struct Case {
        uint8_t code, media, type;
        std::vector<std::wstring> expected;
    };
    // A zero field sets no restriction, so the first case lists everything except the hidden
    // effect. Media match by overlap, not equality: MediaVideoAudio accepts entries that are video
    // or audio alone, while MediaCamera overlaps none of them. The fields combine, as code 201
    // gives two filters and adding MediaVideo leaves one.
    const std::vector<Case> cases = {
        {0, 0, 0,
         {L"映像入力", L"音声入力", L"映像フィルタ", L"音声フィルタ", L"制御", L"フィルタ制御", L"出力",
          L"入力付き出力"}},
        {1, 0, 0, {L"映像入力", L"音声入力"}},
        {1, MediaAudio, 0, {L"音声入力"}},
        {2, MediaVideo, 0, {L"出力", L"入力付き出力"}},
        {200, 0, 0, {L"映像入力", L"音声入力", L"制御", L"入力付き出力"}},
        {201, 0, 0, {L"映像フィルタ", L"音声フィルタ"}},
        {201, MediaVideo, 0, {L"映像フィルタ"}},
        {202, 0, 0, {L"映像フィルタ", L"フィルタ制御"}},
        {203, 0, 0, {L"映像フィルタ"}},
        {0, MediaVideoAudio, 0,
         {L"映像入力", L"音声入力", L"映像フィルタ", L"音声フィルタ", L"制御", L"フィルタ制御", L"出力",
          L"入力付き出力"}},
        {0, MediaCamera, 0, {}},
        {0, 0, 5, {}}, // type 5 asks for nothing
        {4, 0, 0, {L"制御", L"フィルタ制御"}},
        {0, 0, MediaAudio, {L"音声入力", L"音声フィルタ"}},
    };
    // The failure message casts the fields to int because a uint8_t would be streamed as a
    // character.
    for (const auto& c : cases)
        EXPECT_EQ(names(service.getEffectMenuList(c.code, c.media, c.type)), c.expected)
            << int(c.code) << "/" << int(c.media) << "/" << int(c.type);

    // A changed order moves the entry.
    service.findEffect(L"音声入力").order = -1;
    // The list follows the current order values, so -1 now sorts before the 9 of the video input.
    EXPECT_EQ(names(service.getEffectMenuList(1, 0, 0)), (std::vector<std::wstring>{L"音声入力", L"映像入力"}));
}

TEST_F(Registry, LabelListIsDistinctInMenuOrder)
{
    service.registerEffect<ConfigurableEffect>(L"甲", RoleInput, MediaVideo, MediaVideo);
    service.registerEffect<ConfigurableEffect>(L"乙", RoleInput, MediaVideo, MediaVideo);
    service.registerEffect<ConfigurableEffect>(L"丙", RoleInput, MediaVideo, MediaVideo);
    // The first and third effects share a label, which must be listed once at the place of its
    // first user. The backslash stays part of the text, so the label is not split here.
    service.findEffect(L"甲").label = L"グループ\\下";
    service.findEffect(L"乙").label = L"別";
    service.findEffect(L"丙").label = L"グループ\\下";
    std::vector<std::wstring> labels;
    // The list holds pointers; copying the strings makes the comparison one of text, not of
    // addresses.
    for (const std::wstring* label : service.getEffectLabelList())
        labels.push_back(*label);
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"グループ\\下", L"別"}));
}

TEST_F(Registry, InputFiles)
{
    // The extension is matched without regard to case, and a path without one is not an input
    // file. The test registers no effects, so these answers do not depend on the registry's
    // contents.
    EXPECT_TRUE(service.isInputFile(L"/tmp/a.TXT"));
    EXPECT_TRUE(service.isInputFile(L"/tmp/a.svg"));
    EXPECT_FALSE(service.isInputFile(L"/tmp/a"));
    EXPECT_EQ(std::wstring(service.getInputEffectName(L"/tmp/note.Txt")), L"テキスト");
}

// Registers one input under test, inputs of several media and the outputs that getOutputEffect
// picks by name. Every test starts and ends without a default file.
class DefaultFile : public EffectTest::RegistryTest {
protected:
    void SetUp() override
    {
        input = service.registerEffect<EffectTest::SampleEffect>();
        // The names of these outputs must stay as they are, since the choice by media looks for
        // exactly these effects.
        service.registerEffect<ConfigurableEffect>(L"標準描画", RoleOutput, MediaVideo, MediaVideo);
        service.registerEffect<ConfigurableEffect>(L"基本出力", RoleOutput, MediaVideo, MediaVideo);
        service.registerEffect<ConfigurableEffect>(L"映像再生", RoleOutput, MediaVideoAudio, MediaVideoAudio);
        service.registerEffect<ConfigurableEffect>(L"音声再生", RoleOutput, MediaAudio, MediaAudio);
        service.registerEffect<ConfigurableEffect>(L"フレームバッファ", RoleInput, MediaVideo, MediaVideo);
        service.registerEffect<ConfigurableEffect>(L"音声ファイル", RoleInput, MediaAudio, MediaAudio);
        service.registerEffect<ConfigurableEffect>(L"動画ファイル", RoleInput, MediaVideoAudio, MediaVideoAudio);
        service.registerEffect<ConfigurableEffect>(L"カメラ入力", RoleInput, MediaCamera, MediaCamera);
        define = &service.findEffect(EffectTest::SampleEffect::Name);
        // A file left by an interrupted run would change the defaults and the chosen output.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(path());
    }
    void TearDown() override { std::filesystem::remove(path()); }

    std::filesystem::path path() const { return dataPath(L"%Default%/テスト入力.effect"); }

    // The registered prototype itself, so values read from the default file show up here directly.
    std::shared_ptr<EffectTest::SampleEffect> input;
    EffectDefine* define = nullptr;
};

TEST_F(DefaultFile, OutputByMediaWithoutAFile)
{
    EXPECT_EQ(define->getDefaultFilePath(), System::fromUtf8(path().string()));
    EXPECT_EQ(define->getOutputEffect().getName(), L"標準描画");
    // This input has video media like the sample but gets a different output, so media alone does
    // not settle the choice.
    EXPECT_EQ(service.findEffect(L"フレームバッファ").getOutputEffect().getName(), L"基本出力");
    EXPECT_EQ(service.findEffect(L"音声ファイル").getOutputEffect().getName(), L"音声再生");
    EXPECT_EQ(service.findEffect(L"動画ファイル").getOutputEffect().getName(), L"映像再生");
    // No output is assigned to camera media, so the request throws instead of falling back to
    // another output.
    try {
        service.findEffect(L"カメラ入力").getOutputEffect();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid input effect type."), std::string::npos);
    }
}

TEST_F(DefaultFile, SavedDefaultsReachThePrototypeOnTheNextRead)
{
    auto instance = std::dynamic_pointer_cast<EffectTest::SampleEffect>(define->createEffect());
    instance->integer.value = 7;
    instance->x.fromString("1,2,直線移動,0");
    auto output = std::dynamic_pointer_cast<ConfigurableEffect>(service.createEffect(L"基本出力"));
    output->level.setValueAt(55, 0);
    // Uses up the pending read while no file exists. The later read then proves that saving makes
    // the define read again.
    define->loadDefaultParameter();
    define->saveDefaultParameter(*instance, output.get());
    EXPECT_EQ(input->integer.value, 3); // not before the file is read again
    const std::string text = ::Test::readFile(path());
    // Sections end their lines with CRLF and start with the effect name; the paired output goes
    // into the second section.
    EXPECT_NE(text.find("[Effect.0]\r\neffect.name=テスト入力\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Effect.1]\r\neffect.name=基本出力\r\nレベル=55\r\n"), std::string::npos);

    // This call reads the saved file, so it has to come before the checks of the prototype below,
    // which would otherwise still see 3.
    EXPECT_EQ(define->getOutputEffect().getName(), L"基本出力");
    EXPECT_EQ(input->integer.value, 7);
    EXPECT_EQ(input->x.toString(), "1.0,2.0,直線移動,0");
    // Asserted because the next line dereferences it. The cast there is valid since this output
    // was registered as a ConfigurableEffect.
    ASSERT_TRUE(define->pairedOutput);
    EXPECT_EQ(static_cast<ConfigurableEffect&>(*define->pairedOutput).level.toString(), "55");

    // A new instance takes the current defaults by copying the prototype.
    auto fresh = define->createEffect();
    fresh->setItemData(*define->prototype);
    EXPECT_EQ(static_cast<EffectTest::SampleEffect&>(*fresh).integer.value, 7);

    // Without a paired output only the first section is written, and the
    // output is chosen by media again.
    define->saveDefaultParameter(*instance, nullptr);
    EXPECT_EQ(::Test::readFile(path()).find("[Effect.1]"), std::string::npos);
    EXPECT_EQ(define->getOutputEffect().getName(), L"標準描画");

    // Resetting deletes the file and also restores the prototype at once: 3 and 0.0 are back with
    // no read in between.
    define->resetDefaultParameter(*instance);
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_EQ(input->integer.value, 3);
    EXPECT_EQ(input->x.toString(), "0.0");
}

TEST_F(DefaultFile, OtherEffectsAreNotSavedAsDefaults)
{
    auto other = service.createEffect(L"基本出力");
    // The instance belongs to another effect than the define, so the call must write nothing.
    // SetUp removed any old file, which makes its absence meaningful.
    define->saveDefaultParameter(*other, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(DefaultFile, BrokenSecondSectionRaisesOnce)
{
    ::Test::writeFile(path(), "[Effect.0]\r\n整数=5\r\n[Effect.1]\r\nレベル=1\r\n");
    // The second section has a value but no effect name, so loading throws when it gets there.
    EXPECT_ANY_THROW(define->loadDefaultParameter());
    // The first section was applied before the exception and is not rolled back.
    EXPECT_EQ(input->integer.value, 5);
    EXPECT_NO_THROW(define->loadDefaultParameter()); // read once until written again
}

// Uses no fixture because the service lists the alias files when it is constructed, so they must
// be written first.
TEST(RegistryAliases, AliasFilesAreListedAndReadLazily)
{
    const auto objectAlias = dataPath(L"%Alias%/保存した物.object");
    const auto effectAlias = dataPath(L"%Alias%/ぼかし組.effect");
    const auto brokenAlias = dataPath(L"%Alias%/壊れた.effect");
    // One call is enough, as the three files share a directory.
    std::filesystem::create_directories(objectAlias.parent_path());
    ::Test::writeFile(objectAlias, "[Object.0]\r\neffect.name=テスト入力\r\n");
    ::Test::writeFile(effectAlias, "[Effect.0]\r\neffect.name=別の効果\r\n");
    ::Test::writeFile(brokenAlias, "[Effect.0]\r\neffect.name=未登録\r\n");
    {
        EffectService service;
        ASSERT_EQ(service.getAliases().size(), 3u);
        const int32_t firstAlias = service.getAliases().front()->order;
        // Aliases are numbered right after the movements: 9, 10 and 11. The two effects registered
        // next get 12 and 13.
        EXPECT_EQ(firstAlias, 9);
        service.registerEffect<EffectTest::SampleEffect>();
        service.registerEffect<EffectTest::OtherEffect>();

        AliasDefine* object = nullptr;
        AliasDefine* effect = nullptr;
        AliasDefine* broken = nullptr;
        // Finding the aliases by name keeps the test independent of the order in which the files
        // were listed.
        for (const auto& alias : service.getAliases()) {
            if (alias->getName() == L"保存した物")
                object = alias.get();
            else if (alias->getName() == L"ぼかし組")
                effect = alias.get();
            else if (alias->getName() == L"壊れた")
                broken = alias.get();
        }
        ASSERT_TRUE(object && effect && broken);
        EXPECT_EQ(object->getConfigSectionName(), "Effect.object.保存した物");
        EXPECT_EQ(object->getRole(), RoleObjectAlias);
        // The media come from the effect named inside the file. That effect was registered after
        // the aliases were listed, so the value can only be worked out on request.
        EXPECT_EQ(object->getMedia(), MediaVideo);
        EXPECT_EQ(effect->getRole(), RoleEffectAlias);
        EXPECT_EQ(effect->getMedia(), MediaVideo);
        // The file names an effect that is not registered; this gives media 0 instead of an
        // exception.
        EXPECT_EQ(broken->getMedia(), 0);

        // The object alias is listed among the inputs and comes first because its number is below
        // 12. Effect aliases do not appear under this code.
        EXPECT_EQ(names(service.getEffectMenuList(200, 0, 0)),
                  (std::vector<std::wstring>{L"保存した物", L"テスト入力"}));
        EXPECT_EQ(names(service.getEffectMenuList(201, 0, 0)).size(), 3u); // the filter and both effect aliases
        // Media 0 overlaps nothing, so the broken alias drops out as soon as a media is asked for.
        EXPECT_EQ(names(service.getEffectMenuList(201, MediaVideo, 0)),
                  (std::vector<std::wstring>{L"ぼかし組", L"別の効果"}));

        service.setAliasLabel(L"ぼかし組", L"私の");
        EXPECT_EQ(effect->label, L"私の");
        service.rebuildAliases();
        // Aliases and effects had used the numbers up to 13, and rebuilding does not reuse the old
        // ones.
        EXPECT_EQ(service.getAliases().front()->order, 14); // numbers keep counting
    }
    // Files left here would be listed by services in other tests and shift their first effect away
    // from 9.
    std::filesystem::remove(objectAlias);
    std::filesystem::remove(effectAlias);
    std::filesystem::remove(brokenAlias);
}
