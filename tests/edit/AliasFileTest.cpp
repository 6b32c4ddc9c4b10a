// Saving and loading object and effect aliases, and damaged alias files.
#include "CommandFixture.h"

#include "system/File.h"
#include "system/FileName.h"

using namespace Edit;
using namespace ProjectTest;
using namespace CommandTest;

namespace {

using Frames = std::vector<std::pair<int, int>>;

// The tests drive save commands through the fixture's scripted dialog: names and confirmations are
// set beforehand, then the command runs, and the file it wrote is read back from the alias folder.
// Files with prepared content go to the test's own folder instead and are loaded by full path.
struct Aliases : CommandFixture {
    Aliases()
    {
        // Alias files live in the data folder shared by the tests of this
        // process: start each test with an empty one.
        for (const auto& file : System::File::findFilesByPattern(L"%Alias%/*"))
            System::File::deleteFile(file.path);
    }

    static std::wstring aliasPath(const std::wstring& name)
    {
        return System::FileName::makeExpandedPath(L"%Alias%/" + name);
    }
    // Gives the raw bytes of a saved alias, so that a test can parse them as sections and keys or
    // compare two saves byte for byte.
    static std::string aliasText(const std::wstring& name)
    {
        std::string bytes;
        System::File::loadBytes(aliasPath(name), bytes);
        return bytes;
    }

    // Saves the targets as an object alias of that name.
    void saveObjects(const std::wstring& name)
    {
        // The answer must be queued before the command asks for it. The pair holds the alias name
        // and the label, which the registry later reports as the alias's label. Just one answer is
        // queued, so a second request for a name within the same command finds none left.
        dialog.nameAnswers.push_back(std::make_pair(name, std::wstring(L"素材集")));
        command().saveObjectAlias();
    }

    std::wstring write(const std::string& name, const std::string& text)
    {
        ::Test::writeFile(dir / name, text);
        return path(name);
    }

    // Name and extension must both match, since an object alias and an effect alias may share a
    // name. Returns null when there is no such alias. The pointer still belongs to the registry's
    // list, so don't keep it beyond a change of that list.
    const Effect::AliasDefine* findAlias(const std::wstring& name, const std::wstring& extension)
    {
        for (const auto& alias : registry.service.getAliases())
            if (alias->aliasName == name && alias->extension == extension)
                return alias.get();
        return nullptr;
    }
};

} // namespace

TEST_F(Aliases, OneObjectComesBackWithItsLengthAndPoints)
{
    ObjectPtr object = addObject(0, 100, 199);
    {
        // The edit section ends with this block, before the object is selected and the save
        // command runs.
        UpdateSection edit(&service);
        object->createSection(150, nullptr);
        object->name = L"見出し";
        object->camera = false;
    }
    select({object});
    saveObjects(L"見出し");
    EXPECT_EQ(dialog.titles.back(), L"オブジェクト|エイリアス名");
    const IniModel saved = parseIni(aliasText(L"見出し.object"));
    // The key lists start, point and end as scene frames, both ends inclusive. A single object
    // gets no layer key, as the load call names the layer.
    EXPECT_EQ(saved.at("Object").at("frame"), "100,150,199");
    EXPECT_EQ(saved.at("Object").at("camera"), "0");
    EXPECT_EQ(saved.at("Object").count("layer"), 0u);
    // One numbered section for each of the two effects that the object starts out with.
    EXPECT_EQ(saved.count("Object.0"), 1u);
    EXPECT_EQ(saved.count("Object.1"), 1u);
    const Effect::AliasDefine* alias = findAlias(L"見出し", L"object");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->label, L"素材集");

    runWithUndo([&] {
        EXPECT_TRUE(command().loadObjectAlias(aliasPath(L"見出し.object"), 5, 300));
        EXPECT_EQ(scene().focusObject, scene().getLayer(5).objects.at(0));
    });
    // The length is kept, not the position: 100 to 199 is 100 frames, so a load at 300 ends at
    // 399.
    ASSERT_EQ(framesOn(5), (Frames{{300, 399}}));
    const ObjectPtr loaded = scene().getLayer(5).objects[0];
    // Section starts count from the object's own start: the point saved as frame 150 of an object
    // starting at 100 is 50, and stays 50 at the new place.
    EXPECT_EQ(loaded->sectionStarts, std::vector<int>{50});
    EXPECT_EQ(loaded->name, L"見出し");
    EXPECT_FALSE(loaded->camera);
}

TEST_F(Aliases, SingleObjectLengthsAndPlacement)
{
    struct Case {
        std::string frames; // the alias's "frame" key, or none
        Frames existing;    // on layer 0
        int frame;
        std::pair<int, int> expected;
    };
    // An end is inclusive, so "0,40" loaded at 20 would cover 20 to 60. With an object at 30 to 60
    // it is cut to end at 29. If frame 20 itself is taken by 10 to 60, it starts at 61 and ends at
    // 61 + 40 = 101. A point rules out cutting, because the section layout would be lost.
    const Case cases[] = {
        {"7,7", {}, 20, {20, 21}},                    // a one-frame object comes back two frames long
        {"", {}, 20, {20, 100}},                      // no frames: the default length at zoom 10000
        {"0,40", {{30, 60}}, 20, {20, 29}},           // cut before the next object
        {"0,40", {{10, 60}}, 20, {61, 101}},          // inside an object: moved behind it
        {"0,20,40", {{30, 60}}, 20, {61, 101}},       // with points: moved, never cut
        {"0,20,40", {{30, 60}, {120, 130}}, 0, {61, 101}}, // moved past one, fits before the next
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case shares layer 0, so the objects of the previous case must go before this one's
        // neighbours are placed.
        service.project.getScene(0)->clearLayers();
        for (const auto& [start, end] : c.existing)
            addObject(0, start, end);
        std::string text = "[Object]\r\n";
        // For the case without frames the key is left out altogether, not written with an empty
        // value.
        if (!c.frames.empty())
            text += "frame=" + c.frames + "\r\n";
        text += "[Object.0]\r\neffect.name=テスト素材\r\n";
        const std::wstring file = write("case" + std::to_string(n++) + ".object", text);
        ObjectPtr loaded;
        // The load returns only success or failure, so the new object is picked up through the
        // focus, which the load moves to it.
        runWithUndo([&] {
            EXPECT_TRUE(command().loadObjectAlias(file, 0, c.frame));
            loaded = scene().focusObject;
        });
        ASSERT_TRUE(loaded);
        EXPECT_EQ(std::make_pair(loaded->start, loaded->end), c.expected) << c.frames;
    }
}

TEST_F(Aliases, SettingsWindowAliasHasNoFrames)
{
    ObjectPtr object = addObject(0, 10, 19);
    {
        UpdateSection edit(&service);
        object->addEffectFromDefine(blurFilter);
        object->clipping = true;
    }
    // This assigns the whole queue rather than adding to it. The label is empty here.
    dialog.nameAnswers = {std::make_pair(std::wstring(L"全部"), std::wstring())};
    command().saveObjectEffectsAlias(object);
    EXPECT_EQ(dialog.titles.back(), L"全体|エイリアス名");
    const IniModel saved = parseIni(aliasText(L"全部.object"));
    // Without a frame key the alias carries effects and object settings such as clipping, but no
    // length.
    EXPECT_EQ(saved.at("Object").count("frame"), 0u);
    EXPECT_EQ(saved.at("Object").at("clipping"), "1");
    // Section 2 is the blur filter, standing behind the object's two initial effects.
    EXPECT_EQ(saved.count("Object.2"), 1u);

    // The default length shrinks as the zoom grows: at 10000 an object starting at 20 ends 80
    // frames later, at 20000 one starting at 50 ends 40 later, at 90.
    scene().zoom.setValue(20000);
    ASSERT_TRUE(command().loadObjectAlias(aliasPath(L"全部.object"), 3, 50));
    EXPECT_EQ(framesOn(3), (Frames{{50, 90}}));
    EXPECT_EQ(scene().focusObject->effects.size(), 3u);
    EXPECT_TRUE(scene().focusObject->clipping);
}

// A selection of several objects is saved as numbered sections, each with its layer, instead of
// the one "Object" section. Loading puts the topmost saved layer on the requested one, here 3 on 0
// and 4 on 1, and shifts all objects by the same number of frames.
TEST_F(Aliases, SeveralObjectsKeepTheirDistancesAndGroup)
{
    ObjectPtr a = addObject(3, 100, 149);
    ObjectPtr b = addObject(4, 120, 129);
    ObjectPtr c = addObject(4, 200, 209);
    {
        UpdateSection edit(&service);
        auto group = Group::create();
        a->joinGroup(group);
        b->joinGroup(group);
        a->name = L"上";
    }
    select({a, b, c});
    saveObjects(L"組");
    const IniModel saved = parseIni(aliasText(L"組.object"));
    EXPECT_EQ(saved.at("0").at("layer"), "3");
    // Group numbers only tie sections of one file together. An object outside a group has no such
    // key.
    EXPECT_EQ(saved.at("0").at("group"), "1");
    EXPECT_EQ(saved.at("1").at("group"), "1");
    EXPECT_EQ(saved.at("2").count("group"), 0u);
    EXPECT_EQ(saved.count("Object"), 0u);

    // Loaded at layer 0, frame 20, the list's second layer would span
    // 40 ... 129 on layer 1, where an object stands at 120 ... 125: the
    // whole list moves on until that layer's span starts behind it.
    addObject(1, 120, 125);
    runWithUndo([&] { EXPECT_TRUE(command().loadObjectAlias(aliasPath(L"組.object"), 0, 20)); });
    // The second layer's span has to start at 126 instead of 40, a shift of 86. The first object
    // therefore moves from 20 to 106, and the last from 120 to 206. The gap between the two
    // objects on layer 1 is not used to fit around the obstacle.
    EXPECT_EQ(framesOn(0), (Frames{{106, 155}}));
    EXPECT_EQ(framesOn(1), (Frames{{120, 125}, {126, 135}, {206, 215}}));
    const ObjectPtr newA = scene().getLayer(0).objects[0];
    const ObjectPtr newB = scene().getLayer(1).objects[1];
    ASSERT_TRUE(newA->group());
    EXPECT_EQ(newA->group(), newB->group());
    // Loading makes a new group. Sharing the one of the original objects would tie the copies to
    // them.
    EXPECT_NE(newA->group(), a->group());
    EXPECT_EQ(newA->name, L"上");
    EXPECT_FALSE(scene().getLayer(1).objects[2]->group());
}

TEST_F(Aliases, EffectAliasGoesInFrontOfTheReference)
{
    const std::wstring file = write("二段.effect", "[Effect.0]\r\neffect.name=テストぼかし\r\nX=1.0\r\n"
                                                 "[Effect.1]\r\neffect.name=テストぼかし\r\nX=2.0\r\n");
    ObjectPtr object = addObject(0, 0, 99);
    {
        UpdateSection edit(&service);
        object->addEffectFromDefine(blurFilter);
        object->addEffectFromDefine(blurFilter);
    }
    // Effects 0 and 1 are the object's initial ones, so the added filters start at index 2. The
    // pointers are kept to recognise the same effects after their indexes have moved.
    const auto filterA = object->effects[2];
    const auto filterB = object->effects[3];
    // Both alias effects go between the two filters in file order: filterA at 2, the new ones at 3
    // and 4, filterB pushed to 5.
    runWithUndo([&] { EXPECT_TRUE(command().loadEffectAlias(object, file, filterB, false)); });
    ASSERT_EQ(object->effects.size(), 6u);
    EXPECT_EQ(object->effects[2], filterA);
    EXPECT_EQ(numberX(object, 3).getPointValue(0), 1.0);
    EXPECT_EQ(numberX(object, 4).getPointValue(0), 2.0);
    EXPECT_EQ(object->effects[5], filterB);

    // With the last argument true the reference is replaced: six effects plus two from the file
    // minus filterB make seven.
    runWithUndo([&] { EXPECT_TRUE(command().loadEffectAlias(object, file, filterB, true)); });
    EXPECT_EQ(object->effects.size(), 7u);
    EXPECT_EQ(std::find(object->effects.begin(), object->effects.end(), filterB), object->effects.end());
}

TEST_F(Aliases, EffectAliasReachesSelectedObjectsOfTheSameInput)
{
    const std::wstring file = write("一段.effect", "[Effect.0]\r\neffect.name=テストぼかし\r\n");
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 0, 9);
    ObjectPtr c = addObject(2, 0, 9);
    ObjectPtr sound = addObject(3, 0, 9, soundInput);
    select({a, b, c, sound});
    // The alias is loaded onto b alone, yet a and c receive it too, because they are selected and
    // have the same input. The sound object is selected as well but keeps its two effects.
    runWithUndo([&] { EXPECT_TRUE(command().loadEffectAlias(b, file, nullptr, false)); });
    for (const ObjectPtr& object : {a, b, c})
        EXPECT_EQ(object->effects.size(), 3u);
    EXPECT_EQ(sound->effects.size(), 2u);

    // Inserted as an object of its own at a layer and frame.
    runWithUndo([&] { EXPECT_TRUE(command().loadObjectAlias(file, 5, 40)); });
    // An effect alias holds no length, so the default applies: 40 to 120 at the initial zoom. The
    // object consists of the filter alone, with no input or output added.
    ASSERT_EQ(framesOn(5), (Frames{{40, 120}}));
    const ObjectPtr loaded = scene().getLayer(5).objects[0];
    EXPECT_EQ(loaded->effects.size(), 1u);
    EXPECT_EQ(loaded->effects[0]->role, Effect::RoleFilter);
}

TEST_F(Aliases, SavedEffectAliasLoadsWithItsValues)
{
    ObjectPtr object = addObject(0, 0, 9);
    Edit::Object::EffectPtr filter;
    {
        UpdateSection edit(&service);
        // The filter lands at index 2, the index used below for both the source object and the one
        // that receives the alias.
        filter = object->addEffectFromDefine(blurFilter);
        numberX(object, 2).setValueAt(12.5, 0);
    }
    dialog.nameAnswers = {std::make_pair(std::wstring(L"ぼかし強"), std::wstring())};
    command().saveEffectAlias(filter);
    EXPECT_EQ(dialog.titles.back(), std::wstring(blurFilter) + L"|エイリアス名");
    EXPECT_EQ(parseIni(aliasText(L"ぼかし強.effect")).at("Effect.0").at("effect.name"), "テストぼかし");
    // The new alias is listed right after saving; the test asks for no reload of the registry.
    EXPECT_NE(findAlias(L"ぼかし強", L"effect"), nullptr);

    ObjectPtr other = addObject(1, 0, 9);
    ASSERT_TRUE(command().loadEffectAlias(other, aliasPath(L"ぼかし強.effect"), nullptr, false));
    EXPECT_EQ(numberX(other, 2).getPointValue(0), 12.5);
}

TEST_F(Aliases, OverwritingAsksAndDecliningAsksForAnotherName)
{
    ObjectPtr object = addObject(0, 0, 9);
    select({object});
    saveObjects(L"同じ");
    EXPECT_TRUE(dialog.questions.empty());
    const std::string first = aliasText(L"同じ.object");

    {
        UpdateSection edit(&service);
        // Changes the object so that a second save would write different bytes. Without this, an
        // unwanted overwrite could not be told from a refused one.
        object->end = 19;
    }
    // Declined: the dialog comes again with the name entered last; then
    // cancelled.
    dialog.confirmAnswers = {false};
    saveObjects(L"同じ");
    // Exactly one question: the dialog that comes back is cancelled before a second overwrite
    // could be asked about.
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0], L"同名のエイリアスが存在しています\n上書きしますか？");
    EXPECT_EQ(dialog.shownNames.back().first, L"同じ");
    EXPECT_EQ(aliasText(L"同じ.object"), first);

    dialog.confirmAnswers = {true};
    saveObjects(L"同じ");
    EXPECT_NE(aliasText(L"同じ.object"), first);
    EXPECT_EQ(parseIni(aliasText(L"同じ.object")).at("Object").at("frame"), "0,19");
}

TEST_F(Aliases, UnusableNamesAndFailedWrites)
{
    ObjectPtr object = addObject(0, 0, 9);
    select({object});
    // Empty, leaving the folder, containing a separator, a dot or a line break: each such name
    // ends the save without a file and without an error message.
    for (const wchar_t* name : {L"", L"../外", L"a/b", L"点.付き", L"改\n行"}) {
        dialog.nameAnswers.push_back(std::make_pair(std::wstring(name), std::wstring()));
        command().saveObjectAlias();
    }
    EXPECT_TRUE(System::File::findFilesByPattern(L"%Alias%/*").empty());
    EXPECT_TRUE(dialog.errors.empty());

    // A folder in the file's place: the write fails with the message.
    std::filesystem::create_directories(std::filesystem::path(System::toUtf8(aliasPath(L"塞がり.object"))));
    // The name is already taken by the folder, so consent to overwriting stands ready and the save
    // gets as far as the write.
    dialog.confirmAnswers = {true};
    saveObjects(L"塞がり");
    EXPECT_EQ(dialog.errors, std::vector<std::wstring>{L"エイリアスの保存に失敗しました"});
    // The alias folder is shared within the process, so the blocking folder must not outlive this
    // test.
    std::filesystem::remove(std::filesystem::path(System::toUtf8(aliasPath(L"塞がり.object"))));
}

TEST_F(Aliases, DamagedFilesLoadNothing)
{
    addObject(0, 0, 9);
    // A sound effect section, so that in the cases using it only the frame key is at fault.
    const std::string effect0 = "[Object.0]\r\neffect.name=テスト素材\r\n";
    // In "secondbad" the first object is good and the second names an unknown effect: nothing may
    // be added, not even the first. "huge" has an end at the top of the int range, where computing
    // a length or moving it could overflow.
    const std::pair<std::string, std::string> files[] = {
        {"none.object", ""},                                                        // missing sections
        {"noeffect.object", "[Object]\r\nframe=0,10\r\n"},                          // no effect section
        {"unknown.object", "[Object]\r\nframe=0,10\r\n[Object.0]\r\neffect.name=ない\r\n"},
        {"badpoint.object", "[Object]\r\nframe=0,50,20\r\n" + effect0},             // point beyond the end
        {"text.object", "[Object]\r\nframe=a,b\r\n" + effect0},
        {"nolayer.object", "[0]\r\nframe=0,10\r\n[0.0]\r\neffect.name=テスト素材\r\n"},
        {"farlayer.object", "[0]\r\nlayer=5000\r\nframe=0,10\r\n[0.0]\r\neffect.name=テスト素材\r\n"},
        {"oneframe.object", "[0]\r\nlayer=0\r\nframe=5\r\n[0.0]\r\neffect.name=テスト素材\r\n"},
        {"reversed.object", "[0]\r\nlayer=0\r\nframe=9,3\r\n[0.0]\r\neffect.name=テスト素材\r\n"},
        {"huge.object", "[0]\r\nlayer=0\r\nframe=0,2147483647\r\n[0.0]\r\neffect.name=テスト素材\r\n"},
        {"secondbad.object", "[0]\r\nlayer=0\r\nframe=0,10\r\n[0.0]\r\neffect.name=テスト素材\r\n"
                             "[1]\r\nlayer=1\r\nframe=0,10\r\n[1.0]\r\neffect.name=ない\r\n"},
        {"empty.effect", "[Other]\r\na=1\r\n"},
        {"unknown.effect", "[Effect.0]\r\neffect.name=ない\r\n"},
    };
    for (const auto& [name, text] : files) {
        // The "none.object" case is never written, so it loads a path where no file exists.
        const std::wstring file = name == "none.object" ? path(name) : write(name, text);
        // A plain copy for the lambda, since structured bindings cannot be captured portably
        // before C++20.
        const std::string shown = name;
        // Layer 2 is empty, so a refusal comes from the file's content and not from a lack of
        // room.
        runUnchanged([&] { EXPECT_FALSE(command().loadObjectAlias(file, 2, 0)) << shown; });
    }
    // The last layer cannot take a list reaching one layer further.
    const std::wstring two = write("two.object", "[0]\r\nlayer=0\r\nframe=0,10\r\n[0.0]\r\neffect.name=テスト素材\r\n"
                                                 "[1]\r\nlayer=1\r\nframe=0,10\r\n[1.0]\r\neffect.name=テスト素材\r\n");
    runUnchanged([&] { EXPECT_FALSE(command().loadObjectAlias(two, Scene::layerMax - 1, 0)); });
    // Frames 0 to 10 placed at frameMax - 5 would end at frameMax + 5, past the limit.
    runUnchanged([&] { EXPECT_FALSE(command().loadObjectAlias(two, 0, Object::frameMax - 5)); });
}

TEST_F(Aliases, AFailingEffectAliasLeavesTheObjectAsItWas)
{
    // The first effect is valid and the second unknown, so inserting while reading would leave one
    // behind.
    const std::wstring file = write("半端.effect", "[Effect.0]\r\neffect.name=テストぼかし\r\n"
                                                 "[Effect.1]\r\neffect.name=ない\r\n");
    ObjectPtr object = addObject(0, 0, 9);
    runUnchanged([&] { EXPECT_FALSE(command().loadEffectAlias(object, file, nullptr, false)); });
    EXPECT_EQ(object->effects.size(), 2u);
    // A reference that is not in the object is refused.
    ObjectPtr other = addObject(1, 0, 9);
    const std::wstring good = write("良.effect", "[Effect.0]\r\neffect.name=テストぼかし\r\n");
    // The file itself is good; only the reference, an effect of another object, makes the load
    // fail.
    runUnchanged([&] { EXPECT_FALSE(command().loadEffectAlias(object, good, other->effects[0], false)); });
}
