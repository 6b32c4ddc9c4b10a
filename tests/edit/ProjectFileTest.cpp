/*
 * Checks project files in both directions: what is written for a given model, and what model comes
 * out of a given text. Loading has three outcomes that the tests keep apart: true when everything
 * was taken, false when some objects had to be left out, and an exception when the file is refused
 * and the present project stays. Many tests save, load into a separate Project and save again,
 * since equal files show that nothing was lost or altered on the way. Hand-written texts use the
 * smallest set of sections that the case needs.
 */
#include "ProjectFixture.h"

#include "edit/LayerObjectManager.h"

#include <stdexcept>

using namespace Edit;
using namespace ProjectTest;

namespace {

struct ProjectFile : ProjectFixture {
    // Two scenes with named and locked layers, grouped objects (one group
    // spanning both scenes), section points, a filter chain with flags,
    // every item kind with values, a control object and plug-in data.
    void buildRichProject()
    {
        // Sections are numbered by scene, then layer, then start frame: first is [0], second [1]
        // and third [2], and the objects of the other scene follow as [3] and [4]. The tests below
        // search for these numbers, so an object added here shifts them.
        ObjectPtr first = addObject(0, 100, 199);
        ObjectPtr second = addObject(0, 300, 349);
        ObjectPtr third = addObject(3, 0, 59);
        {
            UpdateSection edit(&service);
            edit.updateLayer = true;
            Scene& root = *edit.scene;
            // The call takes a frame of the scene, while the object keeps the offset from its
            // start: 150 is stored as 50 and written as 150 again.
            first->createSection(150, nullptr);
            first->name = L"最初";
            first->camera = false;
            first->clipping = true;
            auto& input = static_cast<RichInput&>(*first->effects[0]);
            input.x.fromString("12.5");
            input.size.value = 640;
            input.check.fromString("1");
            input.color.fromString("ff8000");
            // The line break and the backslash would not survive as plain text on a single ini
            // line, so this value shows whether they are escaped and read back.
            input.text.text = L"一行目\n二行目 \\ end";
            input.file.path = L"/media/clip.png";
            input.mode.fromString("1");
            input.data.fromString("0102030405060708");
            // The flag of the effect and the flag of one of its items are separate values, so both
            // are set.
            input.hidden = 1;
            input.x.hidden = 1;
            first->effects[1]->locked = 1;
            Object::EffectPtr blur = first->addEffectFromDefine(blurFilter);
            static_cast<BlurFilter&>(*blur).text.text = L"filter text";
            blur->disabled = 1;
            auto group = Group::create();
            // The second object stays out of the group, so that the test can also see that no
            // group key is written for it.
            first->joinGroup(group);
            third->joinGroup(group);
            root.focusObject = second;
            // An empty slot with default settings adds no layer section: layers 1 and 3 of this
            // scene become layer.0 and layer.1, and the other scene continues with layer.2.
            root.ensureLayer(5);
            root.layers[1]->layer->name = L"背景";
            root.layers[1]->layer->lock = true;
            root.layers[3]->layer->volume = 50.0f;
            root.layers[3]->layer->x = -4;
            root.background = {1.0f, 0.0f, 0.5f, 1.0f};
            root.cursorFrame = 120;
            root.zoom.setValue(3000);
            root.camera = {1.0f, 2.0f, -500.0f, 0.0f, 0.5f, 0.0f};
            root.gridX = {10, 20, -30};
            root.tempoBpm = 98.5f;
        }
        // There is no scene 1, so the scene's id and the number of its section differ: scene 2 is
        // written as [scene.1].
        service.updateScene(2);
        ObjectPtr control = addObject(1, 10, 40, groupControl);
        ObjectPtr member = addObject(2, 10, 40);
        {
            UpdateSection edit(&service);
            edit.updateLayer = true;
            edit.scene->name = L"二番";
            edit.scene->width = 640;
            edit.scene->height = 360;
            edit.scene->videoRate = 30000;
            edit.scene->videoScale = 1001;
            edit.scene->layers[2]->layer->hide = true;
            member->joinGroup(first->group());
            static_cast<GroupControl&>(*control->effects[0]).range.value = 3;
            // The value above was written straight into the item, so the layer has to be marked by
            // hand for its range index to be rebuilt when the section closes.
            edit.scene->layers[1]->needRangeIndex = true;
        }
        service.updateScene(0);
        service.project.pluginData[L"テストプラグイン"][L"key"] = L"値";
        // Merely naming the key makes an entry without values, which must not appear in the file.
        service.project.pluginData[L"空"];
    }
};

} // namespace

TEST_F(ProjectFile, RoundTripKeepsEveryKeyAndValue)
{
    buildRichProject();
    const std::string first = saveText("first.plp2");

    // A separate Project, so nothing can be left over from the one that was saved. Two equal files
    // would not reveal a value that the writer left out both times, which is why the text and the
    // model are also checked one by one.
    Project loaded;
    EXPECT_TRUE(loaded.loadProjectFile(path("first.plp2")));
    loaded.saveProjectFile(path("second.plp2"));
    const std::string second = ::Test::readFile(dir / "second.plp2");
    EXPECT_EQ(parseIni(first), parseIni(second));

    // The written form itself.
    const IniModel model = parseIni(first);
    EXPECT_EQ(model.at("project").at("version"), "2002401");
    // The parts 1.0, 0.0 and 0.5 become ff, 00 and 80, since 0.5 * 255 is 127.5 and is rounded up
    // to 128. A scene without a background or with the default camera writes an empty value, as
    // the second scene shows.
    EXPECT_EQ(model.at("scene.0").at("video.background"), "ff0080");
    EXPECT_EQ(model.at("scene.0").at("display.camera"),
              "1.000000,2.000000,-500.000000,0.000000,0.500000,0.000000");
    EXPECT_EQ(model.at("scene.1").at("video.background"), "");
    EXPECT_EQ(model.at("scene.1").at("display.camera"), "");
    EXPECT_EQ(model.at("scene.1").at("name"), "二番");
    EXPECT_EQ(model.at("0").at("frame"), "100,150,199");
    EXPECT_EQ(model.at("0").at("camera"), "0");
    EXPECT_EQ(model.at("0").at("clipping"), "1");
    EXPECT_EQ(model.at("0").at("group"), "1");
    EXPECT_EQ(model.at("1").count("group"), 0u);
    EXPECT_EQ(model.at("1").at("focus"), "1");
    EXPECT_EQ(model.at("0.0").at("effect.name"), "テスト素材");
    EXPECT_EQ(model.at("0.2").at("effect.disable"), "1");
    // Layer sections count across scenes; only the second scene's carry it.
    EXPECT_EQ(model.at("layer.0").at("layer"), "1");
    EXPECT_EQ(model.at("layer.0").count("scene"), 0u);
    EXPECT_EQ(model.at("layer.2").at("scene"), "2");
    EXPECT_EQ(model.at("layer.2").at("hide"), "1");
    // Objects count across scenes too: the second scene's first object is 3.
    EXPECT_EQ(model.at("3").at("scene"), "2");
    EXPECT_EQ(model.at("4").at("group"), "1");
    EXPECT_EQ(model.at("plugin.0").at("plugin.name"), "テストプラグイン");
    EXPECT_EQ(model.count("plugin.1"), 0u);

    // The model that was read.
    const ScenePtr root = loaded.findScene(0);
    const ScenePtr two = loaded.findScene(2);
    ASSERT_TRUE(root && two);
    const ObjectPtr object = root->getLayer(0).objects.at(0);
    // The frames 100,150,199 are turned back into a start, an end and one offset, 150 - 100.
    EXPECT_EQ(object->sectionStarts, std::vector<int>{50});
    EXPECT_EQ(object->effects.size(), 3u);
    EXPECT_EQ(static_cast<RichInput&>(*object->effects[0]).text.text, L"一行目\n二行目 \\ end");
    // The focus comes back as the very object in the layer's list, the second one by start frame.
    EXPECT_EQ(root->focusObject, root->getLayer(0).objects.at(1));
    // One group across both scenes.
    EXPECT_EQ(object->group()->size(), 3u);
    EXPECT_EQ(two->getLayer(2).objects.at(0)->group(), object->group());
    EXPECT_TRUE(two->getLayer(1).objects.at(0)->hasLayerRange);
    EXPECT_EQ(loaded.pluginData.at(L"テストプラグイン").at(L"key"), L"値");
}

TEST_F(ProjectFile, EmptyProjectWritesProjectAndOneScene)
{
    // Layers with default settings, empty layers and missing plug-in data must not leave sections
    // behind.
    const IniModel model = parseIni(saveText());
    ASSERT_EQ(model.size(), 2u);
    EXPECT_TRUE(model.count("project") && model.count("scene.0"));
    EXPECT_EQ(model.at("scene.0").count("name"), 1u); // "Root"
}

namespace {

// A scene with the keys it cannot do without. It gives no object count either, so a short text
// made with it can still load as complete.
const char* sceneHead = "[scene.0]\r\nscene=0\r\nvideo.width=640\r\nvideo.height=480\r\nvideo.rate=30\r\n"
                        "video.scale=1\r\n";

// Makes object 0 with one input effect and no output. The extra text goes into the object's own
// section, ahead of its effect, so it must consist of whole lines that end in \r\n.
std::string objectText(const std::string& frames, int layer = 0, const std::string& extra = "")
{
    return "[0]\r\nlayer=" + std::to_string(layer) + "\r\nframe=" + frames + "\r\n" + extra
        + "[0.0]\r\neffect.name=テスト素材\r\n";
}

} // namespace

TEST_F(ProjectFile, FrameListsMakeSectionsOrSkipTheObject)
{
    struct Case {
        const char* frames;
        bool loads;
        int start;
        int end;
        std::vector<int> points;
    };
    // The first number is the start, the last is the end and those between are points, which may
    // come in any order: 170,150 gives 50 and 70. A leading space or plus sign and text after the
    // digits are accepted. A point on the start or past the end, a single number or an end before
    // the start drops the object. In the last case the length would be about 4000000000, more than
    // an int holds.
    const Case cases[] = {
        {"100,150,199", true, 100, 199, {50}},
        {"100,170,150,199", true, 100, 199, {50, 70}},
        {" +100,199abc", true, 100, 199, {}},
        {"100,100,199", false, 0, 0, {}},
        {"100,250,199", false, 0, 0, {}},
        {"100,199,150", false, 0, 0, {}},
        {"100", false, 0, 0, {}},
        {"199,100", false, 0, 0, {}},
        {"x,100", false, 0, 0, {}},
        {"-2000000000,2000000000", false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ::Test::writeFile(dir / "frames.plp2", std::string(sceneHead) + objectText(c.frames));
        Project project;
        // Skipping the only object makes the load incomplete, but the scene itself is still there
        // to be looked at.
        EXPECT_EQ(project.loadProjectFile(path("frames.plp2")), c.loads);
        const LayerObjectList& slot = project.findScene(0)->getLayer(0);
        ASSERT_EQ(slot.objects.size(), c.loads ? 1u : 0u);
        if (!c.loads)
            continue;
        EXPECT_EQ(slot.objects[0]->start, c.start);
        EXPECT_EQ(slot.objects[0]->end, c.end);
        EXPECT_EQ(slot.objects[0]->sectionStarts, c.points);
    }
}

TEST_F(ProjectFile, ReaderDefaultsClampsAndRenumbers)
{
    ::Test::writeFile(dir / "values.plp2",
                    "[project]\r\ndisplay.scene=4\r\n"
                    "[scene.0]\r\nscene=0\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n"
                    "display.zoom=5\r\ndisplay.order=5\r\nvideo.background=\r\ndisplay.grid.x=8,x,9\r\n"
                    "[scene.1]\r\nscene=3\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n"
                    "display.zoom=200000\r\ndisplay.order=2\r\ndisplay.camera=1,2,3\r\n"
                    "[scene.2]\r\nscene=4\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n"
                    "display.order=9\r\n"
                    "[scene.4]\r\nscene=9\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n"
                    "[plugin.0]\r\nkey=value\r\n"
                    "[plugin.1]\r\nplugin.name=only\r\n"
                    "[plugin.2]\r\nplugin.name=full\r\nplugin.name2=a\r\n");
    Project project;
    // Clamped, defaulted and skipped values do not count as losses; the load is still reported as
    // complete.
    ASSERT_TRUE(project.loadProjectFile(path("values.plp2")));
    // display.scene holds a scene id, not a section number: id 4 stands in [scene.2].
    EXPECT_EQ(project.currentSceneId, 4);
    ASSERT_EQ(project.scenes.size(), 3u); // scene.4 stands after a gap
    const ScenePtr root = project.findScene(0);
    // The zoom is held between 20 and 100000, so 5 is raised and 200000 is lowered.
    EXPECT_EQ(root->zoom.value, 20);
    EXPECT_EQ(project.findScene(3)->zoom.value, 100000);
    EXPECT_EQ(root->background[3], 0.0f);
    // Reading a list stops at the first entry that is not a number, so the 9 after the x is lost
    // while the 8 is kept.
    EXPECT_EQ(root->gridX, std::vector<int>{8});
    EXPECT_EQ(root->audioRate, 48000);
    EXPECT_EQ(root->name, L"Root");
    // Three of the six numbers are not enough: the whole camera falls back to the default instead
    // of being filled in part.
    EXPECT_EQ(project.findScene(3)->camera, Scene::defaultCamera);
    // The orders 5, 2 and 9 become 0, 1 and 2 without gaps. The root scene comes first although
    // its 5 is above the 2 of scene 3.
    EXPECT_EQ(root->displayOrder, 0);
    EXPECT_EQ(project.findScene(3)->displayOrder, 1);
    EXPECT_EQ(project.findScene(4)->displayOrder, 2);
    // Data without a plug-in name and a name without data are both left out. In the third section
    // only plugin.name itself is the name; the similar plugin.name2 is ordinary data.
    EXPECT_EQ(project.pluginData.size(), 1u);
    EXPECT_EQ(project.pluginData.at(L"full").at(L"plugin.name2"), L"a");
}

TEST_F(ProjectFile, GridListsThatDoNotParseReopenAsSaved)
{
    // None of these starts with a number, so no entry is read before the parsing stops; in the
    // third one the 16 is never reached. The result is the default list, not an empty one.
    const char* values[] = {"abc", ",", "x,16", " "};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ::Test::writeFile(dir / "grid.plp2", std::string(sceneHead) + "display.grid.x=" + value
                                                 + "\r\ndisplay.grid.y=" + value + "\r\n");
        Project project;
        ASSERT_TRUE(project.loadProjectFile(path("grid.plp2")));
        // The default list from the start, so that what is saved reads back
        // as the same project.
        EXPECT_EQ(project.findScene(0)->gridX, (std::vector<int>{16, -16}));
        EXPECT_EQ(project.findScene(0)->gridY, (std::vector<int>{16, -16}));
        // The first save must already hold the default list in full, otherwise the reread project
        // would differ from the one in memory.
        project.saveProjectFile(path("first.plp2"));
        Project reread;
        ASSERT_TRUE(reread.loadProjectFile(path("first.plp2")));
        reread.saveProjectFile(path("second.plp2"));
        EXPECT_EQ(::Test::readFile(dir / "second.plp2"), ::Test::readFile(dir / "first.plp2"));
        EXPECT_NE(::Test::readFile(dir / "first.plp2").find("display.grid.x=16,-16\r\n"), std::string::npos);
    }
}

TEST_F(ProjectFile, AGridWithoutFreeLinesReopensWithout)
{
    Project project;
    ::Test::writeFile(dir / "plain.plp2", std::string(sceneHead));
    ASSERT_TRUE(project.loadProjectFile(path("plain.plp2")));
    // An emptied list is a state of its own. It has to be written so that the reader can tell it
    // from a missing key, which would bring back 16 and -16.
    project.findScene(0)->gridX.clear();
    project.saveProjectFile(path("cleared.plp2"));
    Project reread;
    ASSERT_TRUE(reread.loadProjectFile(path("cleared.plp2")));
    EXPECT_TRUE(reread.findScene(0)->gridX.empty());
    // A project without the key takes the default lines.
    EXPECT_EQ(reread.findScene(0)->gridY, (std::vector<int>{16, -16}));
}

TEST_F(ProjectFile, ASecondInputSectionFitsTheChainSoTheProjectReopensAsSaved)
{
    // A damaged file names a video input after a sound input and its
    // output: the input is replaced, and the sound output must go with it.
    ::Test::writeFile(dir / "inputs.plp2", std::string(sceneHead) + "[0]\r\nlayer=0\r\nframe=0,9\r\n"
                                               + "[0.0]\r\neffect.name=テスト音声\r\n"
                                               + "[0.1]\r\neffect.name=音声再生\r\n"
                                               + "[0.2]\r\neffect.name=テスト素材\r\n");
    Project project;
    project.loadProjectFile(path("inputs.plp2"));
    const ScenePtr root = project.findScene(0);
    ASSERT_EQ(root->getLayer(0).objects.size(), 1u);
    const ObjectPtr object = root->getLayer(0).objects[0];
    // Three effect sections leave two effects. The video input takes the place of the sound input,
    // and a video output, which the file never names, stands where the sound output was.
    ASSERT_EQ(object->effects.size(), 2u);
    EXPECT_EQ(std::wstring(object->effects[0]->name), richInput);
    EXPECT_EQ(std::wstring(object->effects[1]->name), videoOutput);
    project.saveProjectFile(path("first.plp2"));
    Project reread;
    // What was repaired on the first load must need no repair on the next one, so this load is
    // complete and the file stays the same.
    EXPECT_TRUE(reread.loadProjectFile(path("first.plp2")));
    reread.saveProjectFile(path("second.plp2"));
    EXPECT_EQ(::Test::readFile(dir / "second.plp2"), ::Test::readFile(dir / "first.plp2"));
}

TEST_F(ProjectFile, ValuesThatCouldNotBeSavedAgainAreRefused)
{
    ::Test::writeFile(dir / "breaks.plp2", std::string(sceneHead) + objectText("0,9", 0, "name=a\rb\r\n")
                                             + "[1]\r\nlayer=1\r\nframe=0,9\r\n[1.0]\r\neffect.name=テスト素材\r\n"
                                             + "ファイル=/media/a\rb.png\r\n"
                                             + "[2]\r\nlayer=2\r\nframe=0,9\r\n[2.0]\r\neffect.name=テスト素材\r\n");
    // A bare \r does not end a line for the reader, so it arrives inside the object name and the
    // file path. Either one costs the whole object, while the third object, which has none, is
    // kept.
    Project project;
    EXPECT_FALSE(project.loadProjectFile(path("breaks.plp2")));
    const ScenePtr root = project.findScene(0);
    EXPECT_TRUE(root->getLayer(0).objects.empty());
    EXPECT_TRUE(root->getLayer(1).objects.empty());
    EXPECT_EQ(root->getLayer(2).objects.size(), 1u);
    // What was kept can be written again.
    EXPECT_NO_THROW(project.saveProjectFile(path("again.plp2")));
}

TEST_F(ProjectFile, DiscardedObjectLeavesItsGroup)
{
    ::Test::writeFile(dir / "group.plp2", std::string(sceneHead) + objectText("0,9", 0, "group=1\r\n")
                                            + "[1]\r\nlayer=1\r\nframe=0,9\r\ngroup=1\r\n[1.0]\r\neffect.name=無い効果\r\n"
                                            + "[2]\r\nlayer=2\r\nframe=0,9\r\ngroup=1\r\n[2.0]\r\neffect.name=テスト素材\r\n");
    // Object 1 names the group and an effect that is not registered. Dropping it must also take it
    // out of the group.
    Project project;
    EXPECT_FALSE(project.loadProjectFile(path("group.plp2")));
    const ScenePtr root = project.findScene(0);
    const ObjectPtr kept = root->getLayer(0).objects.at(0);
    ASSERT_TRUE(kept->group());
    // The group counts 2, not 3: a discarded object left inside would still be a member without
    // standing on any layer.
    EXPECT_EQ(kept->group()->size(), 2u);
    EXPECT_EQ(root->getLayer(2).objects.at(0)->group(), kept->group());
    EXPECT_TRUE(root->getLayer(1).objects.empty());
}

// Damaged files: a failed load leaves the project that was there exactly as
// it was; a file whose damage is limited to some objects loads the rest.
TEST_F(ProjectFile, DamagedFilesLeaveThePreviousProjectOrLoadWhatTheyCan)
{
    buildRichProject();
    const std::string valid = saveText("valid.plp2");
    // The text of the untouched project, against which every refused load is compared.
    const std::string before = saveText();

    std::string noWidth = valid;
    noWidth.replace(noWidth.find("video.width="), 12, "video.wide=");
    std::string zeroRate = valid;
    zeroRate.replace(zeroRate.find("video.rate=30"), 13, "video.rate=0");
    std::string badAudio = valid;
    // Puts a minus sign in front of whatever rate was written, so the case does not depend on the
    // number itself.
    badAudio.replace(badAudio.find("audio.rate="), 11, "audio.rate=-");
    std::string lineBreakName = valid;
    lineBreakName.replace(lineBreakName.find("name=二番"), 10, "name=a\rb");
    // The cut falls before the first video.height, so the first scene ends without a key that it
    // must have.
    const std::string truncatedInScene = valid.substr(0, valid.find("video.height"));

    struct Refused {
        const char* what;
        std::string text;
        const char* message;
    };
    // Damage to a scene refuses the whole file. The messages are searched for as parts of the full
    // text; the one for the audio rate is just the beginning that the undefined and out of range
    // messages share.
    const Refused refused[] = {
        {"missing video.width", noWidth, "ini file parameter undefined."},
        {"zero frame rate", zeroRate, "ini file parameter out of range."},
        {"negative audio rate", badAudio, "ini file parameter"},
        {"scene name with a line break", lineBreakName, "name contains a line break."},
        {"truncated inside the first scene", truncatedInScene, "ini file parameter undefined."},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        ::Test::writeFile(dir / "damaged.plp2", c.text);
        try {
            // Loads over the rich project held by the service, not into an empty one, so that a
            // half-finished change would show in the next save.
            service.project.loadProjectFile(path("damaged.plp2"));
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(saveText(), before);
    }

    std::string unknownEffect = valid;
    // The 27 counts UTF-8 bytes: 12 for the key and its equals sign, and 15 for five characters of
    // three bytes each. Only the first match is changed, so just object 0 is lost.
    unknownEffect.replace(unknownEffect.find("effect.name=テスト素材"), 27, "effect.name=存在しない");
    std::string objectLayer = valid;
    objectLayer.replace(objectLayer.find("[1]\r\nlayer=0"), 12, "[1]\r\nlayer=7000");
    std::string negativeLayer = valid;
    negativeLayer.replace(negativeLayer.find("[1]\r\nlayer=0"), 12, "[1]\r\nlayer=-3");
    std::string layerSection = valid;
    layerSection.replace(layerSection.find("[layer.0]\r\nlayer=1"), 18, "[layer.0]\r\nlayer=99999");
    // Everything from object 2 on is cut away, which leaves two objects of the root scene.
    const std::string truncatedInObjects = valid.substr(0, valid.find("[2]"));

    struct Partial {
        const char* what;
        std::string text;
        bool complete;
        size_t objects; // in the root scene
    };
    // The root scene has three objects, so each damaged object leaves two and an incomplete load.
    // A layer section holds only settings; skipping a bad one loses no object and still counts as
    // complete.
    const Partial partial[] = {
        {"unknown effect name", unknownEffect, false, 2},
        {"object layer above the maximum", objectLayer, false, 2},
        {"negative object layer", negativeLayer, false, 2},
        {"layer section above the maximum", layerSection, true, 3},
        // Cut at a line end: the object count at the top tells it.
        {"truncated among the objects", truncatedInObjects, false, 2},
    };
    for (const Partial& c : partial) {
        SCOPED_TRACE(c.what);
        ::Test::writeFile(dir / "damaged.plp2", c.text);
        Project project;
        EXPECT_EQ(project.loadProjectFile(path("damaged.plp2")), c.complete);
        const ScenePtr root = project.findScene(0);
        ASSERT_TRUE(root);
        size_t count = 0;
        for (int i = 0; i < root->layerCount(); ++i)
            count += root->getLayer(i).objects.size();
        EXPECT_EQ(count, c.objects);
        // A refused layer number must not have made the slots leading up to it.
        EXPECT_LT(root->layerCount(), Scene::layerMax);
    }
}

TEST_F(ProjectFile, FailedSaveKeepsThePreviousFile)
{
    addObject(0, 0, 9);
    const std::string before = saveText("keep.plp2");
    {
        UpdateSection edit(&service);
        // A scene name with a line break cannot be written as one ini value, so the save has to
        // fail.
        edit.scene->name = L"two\nlines";
    }
    EXPECT_THROW(service.project.saveProjectFile(path("keep.plp2")), std::runtime_error);
    // The file must be the same byte for byte, so a save may not touch the old contents before it
    // is sure to succeed.
    EXPECT_EQ(::Test::readFile(dir / "keep.plp2"), before);
    EXPECT_THROW(service.project.saveProjectFile(path("missing/folder.plp2")), std::runtime_error);
}

namespace {

// Stands in for the user: confirmWarning returns the answer set by the test and counts how often
// it was asked. The other dialogs return at once.
struct AnsweringDialog : DialogLink {
    bool answer = true;
    int questions = 0;
    bool showSceneDialog(const wchar_t*, SceneDialogValues&) override { return true; }
    bool inputString(const wchar_t*, std::wstring&) override { return true; }
    bool confirmWarning(const wchar_t*, bool) override
    {
        ++questions;
        return answer;
    }
    bool showSaveFileDialog(std::wstring&, const wchar_t*) override { return false; }
    bool showOpenFileDialog(std::wstring&, const wchar_t*) override { return false; }
    void showToolTip(const std::wstring&) override {}
};

} // namespace

TEST_F(ProjectFile, MovedProjectRebasesMissingMediaAfterAskingOnce)
{
    const std::wstring oldFolder = path("old");
    const std::wstring newFolder = path("new");
    std::filesystem::create_directories(dir / "old");
    ::Test::writeFile(dir / "old" / "present.png", "x");
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 0, 9);
    ObjectPtr c = addObject(2, 0, 9);
    ObjectPtr d = addObject(3, 0, 9);
    // Returns a reference to the path itself, so the same helper serves to set the paths and to
    // check them.
    auto file = [](const ObjectPtr& o) -> std::wstring& { return static_cast<RichInput&>(*o->effects[0]).file.path; };
    // Four cases: two files missing under the old folder, one of them in a subfolder, one file
    // that exists there, and one missing file outside the project's folder.
    file(a) = oldFolder + L"/missing.png";
    file(b) = oldFolder + L"/sub/also-missing.png";
    file(c) = oldFolder + L"/present.png";
    file(d) = L"/elsewhere/missing.png";

    AnsweringDialog dialog;
    service.setDialogLink(&dialog);
    dialog.answer = false;
    // The new project path comes first, then the old one; their folders decide which paths are
    // moved. One question covers both missing files, and a refusal changes nothing.
    service.project.updateEffectItemFilePath(newFolder + L"/moved.plp2", oldFolder + L"/moved.plp2");
    EXPECT_EQ(dialog.questions, 1);
    EXPECT_EQ(file(a), oldFolder + L"/missing.png");

    dialog.answer = true;
    // The paths are still missing after the refusal, so the same call asks again.
    service.project.updateEffectItemFilePath(newFolder + L"/moved.plp2", oldFolder + L"/moved.plp2");
    EXPECT_EQ(dialog.questions, 2);
    // The test never creates the new folder, so a path is moved without a file having to exist at
    // its new place. The part below the old folder is kept, as the next line shows with sub.
    EXPECT_EQ(file(a), newFolder + L"/missing.png");
    EXPECT_EQ(file(b), newFolder + L"/sub/also-missing.png");
    // A file that is still found keeps its path, and one outside the old folder has no new place
    // that could be derived.
    EXPECT_EQ(file(c), oldFolder + L"/present.png");
    EXPECT_EQ(file(d), L"/elsewhere/missing.png");
    // The service was given only the address of a local object, so it is taken back before the
    // dialog goes out of scope.
    service.setDialogLink(nullptr);
}
