// Effect presets: listing for the menu, creating through the dialog,
// saving, and applying to objects with undo.
#include "PresetFixture.h"

#include "effect/EffectDefine.h"
#include "effect/EffectPresetManager.h"
#include "system/IniFile.h"

using namespace PresetTest;
using Effect::EffectPresetManager;

namespace {

// Compared word for word with what the manager shows, so a change of wording there has to be made
// here too.
constexpr const wchar_t* createText = L"現在の設定でプリセットを作成";
constexpr const wchar_t* loadFailed = L"プリセットの読み込みに失敗しました";
constexpr const wchar_t* saveFailed = L"プリセットの保存に失敗しました";

// Goes past the manager, so the tests can place files it would never write itself.
void writePreset(const std::wstring& fileName, const std::string& text)
{
    ::Test::writeFile(dataPath(L"%Preset%/" + fileName), text);
}

std::string readPreset(const std::wstring& fileName)
{
    return ::Test::readFile(dataPath(L"%Preset%/" + fileName));
}

// Counts every entry, whatever its name, so a leftover temporary file would be noticed too. It
// throws if the folder is missing.
size_t presetFileCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dataPath(L"%Preset%")))
        ++n;
    return n;
}

// Read with the program's own parser and returned in its order, so a comparison covers the
// numbering of the sections as well.
std::vector<std::string> sectionNames(const std::string& text)
{
    System::IniFile file;
    file.loadMemory(text);
    std::vector<std::string> list;
    for (const auto& [name, keys] : file.sections())
        list.push_back(name);
    return list;
}

using Presets = EditFixture;

} // namespace

// A preset file is named effect.name.preset or effect.group.name.preset. The listing works from
// these names, so each file below tests one way of matching or missing the pattern.
TEST_F(Presets, MenuListsGroupsFirstThenPresetsThenTheCreateEntry)
{
    auto object = addObject(0, videoInput, {filterA});
    const auto& filter = object->effects[2];

    // No presets: the create entry alone, without separator.
    EffectPresetManager::showPresetMenu(object, filter, 0);
    ASSERT_EQ(link.menus.size(), 1u);
    ASSERT_EQ(link.menus[0].items.size(), 1u);
    EXPECT_EQ(link.menus[0].items[0].label, createText);
    EXPECT_FALSE(link.menus[0].separatorBeforeLast);

    const std::string body = "[Preset]\r\ntarget=self\r\n";
    writePreset(L"ぼかしA.x.preset", body);
    writePreset(L"ぼかしA.g.y.preset", body);
    writePreset(L"ぼかしA.g.a.preset", body);
    writePreset(L"ぼかしA.b.c.d.preset", body); // five parts: not a preset
    writePreset(L"ぼかしA..preset", body);      // empty name
    writePreset(L"ぼかしA.z.presets", body);    // longer extension
    writePreset(L"ぼかしAB.w.preset", body);    // another effect's
    writePreset(L"ぼかしB.v.preset", body);

    const auto list = EffectPresetManager::getPresetList(*filter);
    // Five of the eight files drop out. Grouped presets come first and are sorted by name within
    // the group, which puts "y" ahead of the ungrouped "x".
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, L"a");
    EXPECT_EQ(list[0].group, L"g");
    EXPECT_EQ(list[1].name, L"y");
    EXPECT_EQ(list[2].name, L"x");
    EXPECT_EQ(list[2].group, L"");
    EXPECT_EQ(list[2].path, System::FileName::makeExpandedPath(L"%Preset%/ぼかしA.x.preset"));
    // Two presets share the group, but it is listed once.
    EXPECT_EQ(EffectPresetManager::getPresetGroupList(*filter), std::vector<std::wstring>{L"g"});

    EffectPresetManager::showPresetMenu(object, filter, 0);
    const Effect::PresetMenu& menu = link.menus.back();
    EXPECT_EQ(menu.groups, std::vector<std::wstring>{L"g"});
    // Three presets and the create entry, which stays last whatever the presets are called.
    ASSERT_EQ(menu.items.size(), 4u);
    EXPECT_EQ(menu.items[0].label, L"a");
    EXPECT_EQ(menu.items[0].group, L"g");
    EXPECT_EQ(menu.items[1].label, L"y");
    EXPECT_EQ(menu.items[2].label, L"x");
    EXPECT_EQ(menu.items[2].group, L"");
    EXPECT_EQ(menu.items[3].label, createText);
    EXPECT_TRUE(menu.separatorBeforeLast);
}

TEST_F(Presets, ListingSortsByUtf16CodeUnits)
{
    auto object = addObject(0, videoInput, {filterA});
    // U+1F600 sorts below U+FF21 in UTF-16 (its high surrogate is D83D).
    writePreset(L"ぼかしA.\U0001F600.preset", "");
    // Comparing whole code points would put FF21 before 1F600; comparing units puts D83D before
    // FF21. The files can be empty because listing doesn't look inside them.
    writePreset(L"ぼかしA.\uFF21.preset", "");
    writePreset(L"ぼかしA.B.preset", "");
    writePreset(L"ぼかしA.BA.preset", "");
    const auto list = EffectPresetManager::getPresetList(*object->effects[2]);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, L"B");
    EXPECT_EQ(list[1].name, L"BA");
    EXPECT_EQ(list[2].name, L"\U0001F600");
    EXPECT_EQ(list[3].name, L"\uFF21");
}

TEST_F(Presets, SelfPresetOfAnInputHoldsItsOutputAndOfAFilterOnlyItself)
{
    auto object = addObject(0, videoInput, {filterA, filterB});
    setNumber(object, 0, L"X", 12.5);
    setNumber(object, 2, L"強さ", 40);
    const auto& effects = object->effects;

    // The list starts at the chosen effect and runs to the end of the chain: input, output and two
    // filters here, but only the two filters when filterA is chosen further down.
    auto inputTargets = EffectPresetManager::makeTargetList(effects, *effects[0]);
    ASSERT_EQ(inputTargets.targets.size(), 4u);
    // inRange marks what a self preset stores: the input together with its output, not the filters
    // behind them.
    EXPECT_EQ(inputTargets.targets[0].inRange, 1);
    EXPECT_EQ(inputTargets.targets[1].inRange, 1);
    EXPECT_EQ(inputTargets.targets[2].inRange, 0);
    // Only value items: no group, label or button.
    std::vector<std::wstring> itemNames;
    for (const auto& [name, included] : inputTargets.targets[0].selection)
        itemNames.push_back(name);
    EXPECT_EQ(itemNames, (std::vector<std::wstring>{L"X", L"Y", L"テキスト"}));

    const std::wstring inputPath = EffectPresetManager::makePresetPath(*effects[0], L"自分", L"");
    ASSERT_TRUE(EffectPresetManager::saveEffectPresetFile(inputPath, effects, *effects[0], false, inputTargets));
    const std::string inputText = readPreset(L"図形入力.自分.preset");
    // Sections are numbered from the chosen effect, not by position in the chain; filterA at index
    // 2 is also saved as Effect.0 below.
    EXPECT_EQ(sectionNames(inputText), (std::vector<std::string>{"Preset", "Effect.0", "Effect.1"}));
    EXPECT_EQ(inputText.rfind("[Preset]\r\ntarget=self\r\n[Effect.0]\r\neffect.name=図形入力\r\nX=12.5\r\n", 0), 0u);

    auto filterTargets = EffectPresetManager::makeTargetList(effects, *effects[2]);
    ASSERT_EQ(filterTargets.targets.size(), 2u);
    const std::wstring filterPath = EffectPresetManager::makePresetPath(*effects[2], L"強", L"組");
    EXPECT_EQ(filterPath, System::FileName::makeExpandedPath(L"%Preset%/ぼかしA.組.強.preset"));
    ASSERT_TRUE(EffectPresetManager::saveEffectPresetFile(filterPath, effects, *effects[2], false, filterTargets));
    EXPECT_EQ(sectionNames(readPreset(L"ぼかしA.組.強.preset")), (std::vector<std::string>{"Preset", "Effect.0"}));

    // Saves over the file just written without asking; the question about replacing belongs to
    // createPresetFile.
    ASSERT_TRUE(EffectPresetManager::saveEffectPresetFile(filterPath, effects, *effects[2], true, filterTargets));
    const std::string allText = readPreset(L"ぼかしA.組.強.preset");
    EXPECT_EQ(sectionNames(allText), (std::vector<std::string>{"Preset", "Effect.0", "Effect.1"}));
    EXPECT_NE(allText.find("target=all"), std::string::npos);

    // An effect outside the chain has no index.
    auto stranger = registry.service.createEffect(filterC);
    EXPECT_THROW(EffectPresetManager::saveEffectPresetFile(filterPath, effects, *stranger, false, filterTargets),
                 std::runtime_error);
    // Unchanged, so the index has to be looked up before the file is opened.
    EXPECT_EQ(readPreset(L"ぼかしA.組.強.preset"), allText);
}

// The chain from the chosen filter on is A, B, A, but the target list is keyed by effect name and
// has two entries. Ticking an item therefore counts for both copies of filterA.
TEST_F(Presets, RepeatedEffectsShareTheFirstTarget)
{
    auto object = addObject(0, videoInput, {filterA, filterB, filterA});
    auto targets = EffectPresetManager::makeTargetList(object->effects, *object->effects[2]);
    ASSERT_EQ(targets.targets.size(), 2u);
    EXPECT_EQ(targets.targets[0].name, filterA);
    EXPECT_EQ(targets.targets[1].name, filterB);
    // getTarget throws for an unknown name, whereas findTarget, used by the scripted dialog, gives
    // a null result to test.
    EXPECT_THROW(targets.getTarget(filterC), std::runtime_error);
}

// Names become parts of a file name, so separators and ".." could lead out of the folder, and a
// dot would shift the parts: "a.b" would be read back as name b in group a.
TEST_F(Presets, NamesThatWouldLeaveTheFolderOrBreakTheListAreRefused)
{
    auto object = addObject(0, videoInput, {filterA});
    const auto& filter = *object->effects[2];
    struct Case {
        std::wstring name;
        std::wstring group;
    };
    // An empty group is fine, as other tests show; an empty name is not, since the listing would
    // skip the file.
    const Case cases[] = {
        {L"", L""},      {L"a.b", L""},   {L"../x", L""}, {L"..", L""},     {L"a/b", L""},
        {L"a\\b", L""},  {L"a\nb", L""},  {L"a", L"."},   {L"a", L"../g"}, {L"a", L"g\r"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(EffectPresetManager::makePresetPath(filter, c.name, c.group), std::runtime_error)
            << System::toUtf8(c.name) << "|" << System::toUtf8(c.group);

    // Through the dialog: the save error, and no file anywhere.
    link.answers.push_back(DialogAnswer{L"../外", L"", 0, {}});
    // Through the dialog the refusal is not an exception: the caller gets false and the user the
    // error text.
    EXPECT_FALSE(EffectPresetManager::createPresetFile(object->effects, object->effects[2], 0));
    EXPECT_EQ(dialog.errors, std::vector<std::wstring>{saveFailed});
    EXPECT_EQ(presetFileCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dataPath(L"%AppData%/外.preset")));
}

TEST_F(Presets, DialogRemembersUntickedItemsAndAsksBeforeReplacing)
{
    auto object = addObject(0, videoInput, {filterA});
    setNumber(object, 2, L"強さ", 77);
    const auto filter = object->effects[2];

    // Cancelled: still remembers what was unticked.
    link.answers.push_back(std::nullopt);
    EffectPresetManager::createPresetFile(object->effects, filter, 1);
    // The last argument preselects the target choice in the dialog.
    EXPECT_EQ(link.shownTargets.back(), 1);
    EXPECT_EQ(link.titles.back(), L"プリセットを作成 - ぼかしA");
    EXPECT_EQ(presetFileCount(), 0u);

    link.answers.push_back(DialogAnswer{L"p", L"", 0, {{filterA, L"反転"}}});
    ASSERT_TRUE(EffectPresetManager::createPresetFile(object->effects, filter, 0));
    // Kept in the registered definition and not in this object's effect, so the choice applies to
    // later dialogs for any filterA.
    EXPECT_EQ(registry.service.findEffect(filterA).presetExclude, L"反転");
    const std::string text = readPreset(L"ぼかしA.p.preset");
    EXPECT_NE(text.find("強さ=77"), std::string::npos);
    // An unticked item is left out of the file entirely, not written with a default.
    EXPECT_EQ(text.find("反転"), std::string::npos);

    // The next dialog shows it unticked.
    link.answers.push_back(std::nullopt);
    EffectPresetManager::createPresetFile(object->effects, filter, 0);
    const auto& selection = link.shownLists.back().targets.at(0).selection;
    // In the order of the items: first the number, then the check.
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_TRUE(selection[0].second);
    EXPECT_FALSE(selection[1].second);

    // Same name: declined, the dialog comes again (then cancelled); the
    // file stays. Accepted: replaced.
    setNumber(object, 2, L"強さ", 5);
    // The first answer meets the existing file and the question is declined; the loop then opens
    // the dialog again and takes the second answer, the cancel. That is why the call returns false
    // after a single question.
    link.answers.push_back(DialogAnswer{L"p", L"", 0, {}});
    link.answers.push_back(std::nullopt);
    dialog.confirmAnswers = {false};
    EXPECT_FALSE(EffectPresetManager::createPresetFile(object->effects, filter, 0));
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0], L"同名のプリセットが存在しています\n変更しますか？");
    EXPECT_EQ(readPreset(L"ぼかしA.p.preset"), text);

    link.answers.push_back(DialogAnswer{L"p", L"", 0, {}});
    dialog.confirmAnswers = {true};
    EXPECT_TRUE(EffectPresetManager::createPresetFile(object->effects, filter, 0));
    EXPECT_NE(readPreset(L"ぼかしA.p.preset").find("強さ=5"), std::string::npos);
    // Still unticked: the file again lacks the item.
    EXPECT_EQ(registry.service.findEffect(filterA).presetExclude, L"反転");
    // The answer above unticked nothing itself, so the item is missing only because of the
    // remembered choice.
    EXPECT_EQ(readPreset(L"ぼかしA.p.preset").find("反転"), std::string::npos);
}

TEST_F(Presets, ApplyingReachesSelectedObjectsAndUndoes)
{
    auto source = addObject(0, videoInput, {filterA});
    setNumber(source, 2, L"強さ", 123);
    auto targets = EffectPresetManager::makeTargetList(source->effects, *source->effects[2]);
    // Position 1 is the check, the second item a Filter declares.
    targets.targets[0].selection[1].second = false; // "反転" left out
    const std::wstring path = EffectPresetManager::makePresetPath(*source->effects[2], L"強い", L"");
    ASSERT_TRUE(EffectPresetManager::saveEffectPresetFile(path, source->effects, *source->effects[2], false, targets));

    auto a = addObject(1, videoInput, {filterA});
    auto b = addObject(2, videoInput, {filterA});
    auto c = addObject(3, videoInput, {filterB}); // another filter at that place
    {
        Edit::UpdateSection edit(&service);
        // Set to true because the source holds false: if the preset wrongly carried the item, the
        // value would flip and be noticed.
        static_cast<Effect::EffectItemCheck*>(a->effects[2]->findItem(L"反転"))->value = true;
    }
    select({a, b, c});

    // Chosen from the menu.
    link.menuChoice = 0;
    const size_t steps = scene().undoSteps.steps.size();
    EffectPresetManager::showPresetMenu(a, a->effects[2], 0);
    EXPECT_TRUE(dialog.errors.empty());
    // However many objects are selected, applying a preset is one undo step, which is why a single
    // undo below restores both a and b.
    EXPECT_EQ(scene().undoSteps.steps.size(), steps + 1);
    EXPECT_EQ(number(a, 2, L"強さ").getPointValue(0), 123);
    EXPECT_EQ(number(b, 2, L"強さ").getPointValue(0), 123);
    // The third object has filterB at index 2, so it is passed over without an error and keeps its
    // start value.
    EXPECT_EQ(number(c, 2, L"強さ").getPointValue(0), 10);
    // The unticked item kept its value.
    EXPECT_TRUE(static_cast<Effect::EffectItemCheck*>(a->effects[2]->findItem(L"反転"))->value);

    undo.undo();
    EXPECT_EQ(number(a, 2, L"強さ").getPointValue(0), 10);
    EXPECT_EQ(number(b, 2, L"強さ").getPointValue(0), 10);
    undo.redo();
    EXPECT_EQ(number(a, 2, L"強さ").getPointValue(0), 123);
    EXPECT_EQ(number(b, 2, L"強さ").getPointValue(0), 123);
}

// An "all" preset keeps the chosen effect and sets its values, but drops what follows it and
// builds that part anew from the file: C, C, B, B becomes B, C.
TEST_F(Presets, AllPresetReplacesTheFiltersAfterTheChosenOne)
{
    auto source = addObject(0, videoInput, {filterA, filterB, filterC});
    setNumber(source, 2, L"強さ", 1);
    setNumber(source, 3, L"強さ", 2);
    {
        // The last one moves between its points.
        Edit::UpdateSection edit(&service);
        Effect::EffectItemNumber& moving = number(source, 4, L"強さ");
        moving.setMovement(registry.service.findMovement(L"直線移動").movement.get());
        // The stored values are scaled integers or similar raw units, so the factor is applied by
        // hand here; getPointValue gives the plain 3 back further down.
        moving.values = {3 * moving.scale, 30 * moving.scale};
    }
    auto targets = EffectPresetManager::makeTargetList(source->effects, *source->effects[2]);
    const std::wstring path = EffectPresetManager::makePresetPath(*source->effects[2], L"三段", L"");
    ASSERT_TRUE(EffectPresetManager::saveEffectPresetFile(path, source->effects, *source->effects[2], true, targets));

    // Five effects from the chosen filter on.
    auto object = addObject(1, videoInput, {filterA, filterC, filterC, filterB, filterB});
    {
        Edit::UpdateSection edit(&service);
        // Two section starts split the object in three, so a moving number needs a value at the
        // start, at each of the two starts and at the end.
        object->sectionStarts = {30, 60};
    }
    // A copy of the pointer, kept to show afterwards that the very same effect is still in place
    // and was not swapped for a new one.
    const auto chosen = object->effects[2];
    const auto before = names(object);
    ASSERT_TRUE(EffectPresetManager::loadMultiEffectPresetFile(path, object, chosen));
    EXPECT_EQ(names(object), (std::vector<std::wstring>{videoInput, videoOutput, filterA, filterB, filterC}));
    EXPECT_EQ(object->effects[2], chosen);
    EXPECT_EQ(number(object, 2, L"強さ").getPointValue(0), 1);
    EXPECT_EQ(number(object, 3, L"強さ").getPointValue(0), 2);
    EXPECT_EQ(number(object, 4, L"強さ").getPointValue(0), 3);
    // New effects take the object's sections: two middle points, four values.
    EXPECT_EQ(number(object, 4, L"強さ").values.size(), 4u);

    undo.undo();
    EXPECT_EQ(names(object), before);
    // The undo has to restore the values of the kept effect as well as the effects that were cut
    // off.
    EXPECT_EQ(number(object, 2, L"強さ").getPointValue(0), 10);
    undo.redo();
    EXPECT_EQ(names(object), (std::vector<std::wstring>{videoInput, videoOutput, filterA, filterB, filterC}));
}

// The counterpart to saving an input: both of its sections are applied, while the filter behind
// them, which the file doesn't mention, stays in the chain.
TEST_F(Presets, SelfPresetOnAnInputLoadsItsOutputToo)
{
    auto source = addObject(0, videoInput);
    setNumber(source, 0, L"X", 3);
    setNumber(source, 1, L"拡大率", 250);
    auto targets = EffectPresetManager::makeTargetList(source->effects, *source->effects[0]);
    const std::wstring path = EffectPresetManager::makePresetPath(*source->effects[0], L"入力", L"");
    ASSERT_TRUE(EffectPresetManager::saveEffectPresetFile(path, source->effects, *source->effects[0], false, targets));

    auto object = addObject(1, videoInput, {filterA});
    ASSERT_TRUE(EffectPresetManager::loadMultiEffectPresetFile(path, object, object->effects[0]));
    EXPECT_EQ(number(object, 0, L"X").getPointValue(0), 3);
    // 100 is the start value, so 250 can only come from the second section of the file.
    EXPECT_EQ(number(object, 1, L"拡大率").getPointValue(0), 250);
    EXPECT_EQ(names(object), (std::vector<std::wstring>{videoInput, videoOutput, filterA}));
}

TEST_F(Presets, PresetOfAnotherEffectFailsWithoutChangingAnything)
{
    // The file name claims filterA but the section names filterB. The name inside decides, so both
    // files must be turned down.
    writePreset(L"ぼかしA.他.preset",
                "[Preset]\r\ntarget=self\r\n[Effect.0]\r\neffect.name=ぼかしB\r\n強さ=400\r\n");
    writePreset(L"ぼかしA.他全.preset",
                "[Preset]\r\ntarget=all\r\n[Effect.0]\r\neffect.name=ぼかしB\r\n強さ=400\r\n");
    // The two extra filters give a wrongly applied "all" preset something to cut.
    auto object = addObject(0, videoInput, {filterA, filterC, filterC});
    const auto before = names(object);
    for (const wchar_t* file : {L"%Preset%/ぼかしA.他.preset", L"%Preset%/ぼかしA.他全.preset"}) {
        // The recorded errors add up, so each pass starts from an empty list to expect exactly
        // one.
        dialog.errors.clear();
        EXPECT_FALSE(EffectPresetManager::loadMultiEffectPresetFile(System::FileName::makeExpandedPath(file), object,
                                                                    object->effects[2]));
        EXPECT_EQ(dialog.errors, std::vector<std::wstring>{loadFailed});
        EXPECT_EQ(number(object, 2, L"強さ").getPointValue(0), 10);
        // Not even an "all" preset cuts the chain when it does not fit.
        EXPECT_EQ(names(object), before);
    }
}

// Tells two kinds of failure apart. When the header or first section is bad, nothing is applied;
// when a later section is bad, the first effect already has its new values and keeps them.
TEST_F(Presets, DamagedFilesFailWithTheLoadErrorAndKeepTheChainSound)
{
    struct Case {
        const char* what;
        std::string text;
        bool loads;
        // What the chosen filter must read afterwards: 10 if it was not touched, otherwise the
        // number from its section.
        double firstValue;
    };
    // An empty text stands for no file at all. A value that isn't a number is no failure: the item
    // keeps its 10 and the load succeeds.
    const Case cases[] = {
        {"missing file", "", false, 10},
        {"no target", "[Preset]\r\n[Effect.0]\r\neffect.name=ぼかしA\r\n強さ=1\r\n", false, 10},
        {"unknown target", "[Preset]\r\ntarget=both\r\n[Effect.0]\r\neffect.name=ぼかしA\r\n", false, 10},
        {"no sections", "[Preset]\r\ntarget=all\r\n", true, 10},
        {"no effect name", "[Preset]\r\ntarget=self\r\n[Effect.0]\r\n強さ=1\r\n", false, 10},
        {"bad value kept", "[Preset]\r\ntarget=self\r\n[Effect.0]\r\neffect.name=ぼかしA\r\n強さ=abc\r\n", true, 10},
        // Later sections: an unregistered effect, an input, an audio filter.
        {"unregistered", "[Preset]\r\ntarget=all\r\n[Effect.0]\r\neffect.name=ぼかしA\r\n強さ=2\r\n"
                         "[Effect.1]\r\neffect.name=無い効果\r\n", false, 2},
        {"input later", "[Preset]\r\ntarget=all\r\n[Effect.0]\r\neffect.name=ぼかしA\r\n強さ=3\r\n"
                        "[Effect.1]\r\neffect.name=別入力\r\n", false, 3},
        {"sound filter", "[Preset]\r\ntarget=all\r\n[Effect.0]\r\neffect.name=ぼかしA\r\n強さ=4\r\n"
                         "[Effect.1]\r\neffect.name=音量B\r\n", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for every case, so values from the previous one can't make a check pass.
        auto object = addObject(5, videoInput, {filterA, filterB});
        dialog.errors.clear();
        if (!c.text.empty())
            writePreset(L"ぼかしA.壊.preset", c.text);
        const bool loaded = EffectPresetManager::loadMultiEffectPresetFile(
            System::FileName::makeExpandedPath(L"%Preset%/ぼかしA.壊.preset"), object, object->effects[2]);
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(dialog.errors.empty(), c.loads);
        if (!c.loads) {
            EXPECT_EQ(dialog.errors, std::vector<std::wstring>{loadFailed});
        }
        EXPECT_EQ(number(object, 2, L"強さ").getPointValue(0), c.firstValue);
        // The input and its output are never replaced.
        ASSERT_GE(object->effects.size(), 3u);
        EXPECT_EQ(object->effects[0]->name, std::wstring(videoInput));
        EXPECT_EQ(object->effects[1]->name, std::wstring(videoOutput));
        // Holds after failures too: the input named by a later section must not be left among the
        // filters.
        for (size_t i = 2; i < object->effects.size(); ++i)
            EXPECT_EQ(object->effects[i]->role, Effect::RoleFilter);
        // Also what makes "missing file" reliable: no case may leave its file for another.
        std::filesystem::remove(dataPath(L"%Preset%/ぼかしA.壊.preset"));
        Edit::UpdateSection edit(&service);
        edit.updateLayer = true;
        // Clears layer 5 for the next case; the transaction opened above ends with the loop body.
        scene().removeObject(object);
    }
}
