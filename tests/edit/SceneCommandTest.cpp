/*
 * Runs the scene commands of the fixture's service: create, delete, duplicate, copy and paste,
 * rename, settings, save and load. A scripted dialog stands in for the user, so a test sets its
 * answer fields first, calls the command, then reads the scene order, the current scene id and
 * what the dialog recorded. The project starts with the root scene, id 0, so the first created
 * scene gets id 1. Scene files are written to the fixture's directory and read back, whole or
 * damaged. The last test follows one scene's undo history through the other commands.
 */
#include "LastObjectCuts.h"
#include "ProjectFixture.h"

#include "support/LogLines.h"

using namespace Edit;
using namespace ProjectTest;

namespace {

// Stands in for the user's dialogs: `confirm` is the answer to the scene, text and warning
// questions, and an empty `savePath` stands for a cancelled save dialog. The title is recorded by
// the scene and text dialogs only; warnings are counted instead.
struct ScriptedDialog : DialogLink {
    bool confirm = true;
    std::wstring text;
    std::wstring savePath;
    int questions = 0;
    std::wstring lastTitle;
    bool showSceneDialog(const wchar_t* title, SceneDialogValues&) override
    {
        lastTitle = title;
        return confirm;
    }
    // The text is handed over even when `confirm` is false, so a caller has to go by the return
    // value and not by whether `value` changed.
    bool inputString(const wchar_t* title, std::wstring& value) override
    {
        lastTitle = title;
        value = text;
        return confirm;
    }
    bool confirmWarning(const wchar_t*, bool) override
    {
        ++questions;
        return confirm;
    }
    bool showSaveFileDialog(std::wstring& path, const wchar_t*) override
    {
        path = savePath;
        return !savePath.empty();
    }
    // Opening answers as cancelled, so the load tests pass the path to `loadScene` directly.
    bool showOpenFileDialog(std::wstring&, const wchar_t*) override { return false; }
    void showToolTip(const std::wstring&) override {}
};

// Keeps the menu entries in the order of insertion and drops their callbacks, so a test can check
// text and enabled state but can't run an entry. Separators are stored too and count in the
// indices.
struct MenuRecord : SceneMenuSink {
    std::vector<std::pair<std::wstring, bool>> items;
    void insertItem(const wchar_t* text, bool enabled, std::function<void()>) override
    {
        items.emplace_back(text, enabled);
    }
    void insertSeparator() override { items.emplace_back(L"-", true); }
};

struct Scenes : ProjectFixture {
    ScriptedDialog dialog;
    Scenes() { service.setDialogLink(&dialog); }
    // The dialog member is destroyed before the base fixture, so the service has to let go of the
    // pointer here or it would be left dangling.
    ~Scenes() override { service.setDialogLink(nullptr); }

    std::vector<int> order()
    {
        std::vector<int> ids;
        for (const ScenePtr& s : service.project.getSceneList())
            ids.push_back(s->id);
        return ids;
    }
    // `before` is the id of the scene to stand in front of; -1 names none and puts the new scene
    // at the end.
    bool create(int before = -1)
    {
        return service.createScene(L"new", 640, 360, 30, 1, 48000, {0, 0, 0, 0}, before);
    }
};

} // namespace

TEST_F(Scenes, CreateMakesTheNewSceneCurrentAndPlacesIt)
{
    ASSERT_TRUE(create());
    EXPECT_EQ(service.project.currentSceneId, 1);
    EXPECT_EQ(dialog.lastTitle, L"シーンを作成");
    EXPECT_EQ(scene().width, 640);
    // The active history goes with the current scene: after creation, undo points at the new
    // scene's own steps.
    EXPECT_EQ(undo.history(), &scene().undoSteps);
    ASSERT_TRUE(create(1));
    // Scene 2 was asked to stand before scene 1, so it lands between the root and scene 1.
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1}));
    dialog.confirm = false;
    EXPECT_FALSE(create());
    EXPECT_EQ(service.project.scenes.size(), 3u);
    dialog.confirm = true;
    // A size of 0 would divide by zero later: refused.
    EXPECT_FALSE(service.createScene(L"bad", 0, 360, 30, 1, 48000, {}, -1));
    EXPECT_EQ(service.project.scenes.size(), 3u);
}

TEST_F(Scenes, DeleteChoosesTheNeighbourAndAsksOnlyWithObjects)
{
    create();
    create();
    create(); // order 0, 1, 2, 3; current 3 (last)
    // Scene 3 is current and last, so the scene before it, 2, becomes current. It holds no
    // objects, so no warning is shown.
    service.deleteScene(3);
    EXPECT_EQ(dialog.questions, 0);
    EXPECT_EQ(service.project.currentSceneId, 2);
    service.updateScene(1);
    // This object is what makes the delete below ask first.
    addObject(0, 0, 9);
    dialog.confirm = false;
    service.deleteScene(1);
    EXPECT_EQ(dialog.questions, 1);
    EXPECT_TRUE(service.project.findScene(1));
    dialog.confirm = true;
    service.deleteScene(1);
    // Scene 1 stood between 0 and 2; this time the scene after it becomes current, not the root.
    EXPECT_EQ(service.project.currentSceneId, 2);
    EXPECT_FALSE(service.project.findScene(1));
    // The dialog would still say yes, so it is the command that keeps the root scene.
    service.deleteScene(0);
    EXPECT_TRUE(service.project.findScene(0));
}

TEST_F(Scenes, DuplicateStandsRightAfterItsSourceWithFreshObjects)
{
    create(); // 1
    create(); // 2
    service.updateScene(2);
    {
        // Swaps scenes 1 and 2 so that the source is not last. The order becomes 0, 2, 1, and a
        // duplicate merely added at the end would fail the order check below.
        UpdateSection edit(&service);
        edit.scene->displayOrder = 1;
        service.project.findScene(1)->displayOrder = 2;
    }
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 5, 9);
    {
        UpdateSection edit(&service);
        auto group = Group::create();
        a->joinGroup(group);
        b->joinGroup(group);
        a->name = L"name";
        edit.scene->layers[1]->layer->name = L"layer";
        edit.scene->focusObject = a;
    }
    dialog.text = L"copy";
    service.duplicateScene(2);
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 3, 1}));
    const ScenePtr copy = service.project.findScene(3);
    EXPECT_EQ(copy->name, L"copy");
    EXPECT_FALSE(copy->focusObject);
    // Unlike create and paste, duplicating leaves the source scene current.
    EXPECT_EQ(service.project.currentSceneId, 2);
    const ObjectPtr copyA = copy->getLayer(0).objects.at(0);
    const ObjectPtr copyB = copy->getLayer(1).objects.at(0);
    EXPECT_NE(copyA, a);
    EXPECT_TRUE(copyA->name.empty());
    // Group membership is rebuilt inside the copy: the two copies share a group with each other,
    // but not with their sources.
    EXPECT_EQ(copyA->group(), copyB->group());
    EXPECT_NE(copyA->group(), a->group());
    EXPECT_EQ(copy->getLayer(1).layer->name, L"layer");
}

TEST_F(Scenes, CopyPasteAndMenu)
{
    MenuRecord empty;
    service.buildSceneMenu(service.currentScene(), empty, 0);
    // With only the root scene and nothing copied, delete and paste are listed but disabled.
    EXPECT_EQ(empty.items.at(1), std::make_pair(std::wstring(L"シーンを削除"), false));
    EXPECT_EQ(empty.items.at(5), std::make_pair(std::wstring(L"貼り付け"), false));
    MenuRecord timeline;
    service.buildSceneMenu(service.currentScene(), timeline, -1);
    // Passing -1 instead of a scene id gives a menu with three entries fewer, separators counted.
    EXPECT_EQ(timeline.items.size(), empty.items.size() - 3);

    service.pasteScene(0); // empty clipboard: nothing
    EXPECT_EQ(service.project.scenes.size(), 1u);
    addObject(0, 0, 9);
    service.copyScene(0);
    EXPECT_TRUE(service.canPasteScene());
    service.pasteScene(0);
    // The pasted scene gets the free id 1, becomes current and keeps the copied name, so two
    // scenes are now called Root.
    EXPECT_EQ(service.project.currentSceneId, 1);
    EXPECT_EQ(scene().name, L"Root");
    EXPECT_EQ(framesOn(0).size(), 1u);
    EXPECT_EQ(order(), (std::vector<int>{0, 1}));
}

TEST_F(Scenes, SceneFileRoundTripIntoAnotherProject)
{
    create();
    create();
    create(); // scene 3 current
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(2, 0, 9);
    {
        UpdateSection edit(&service);
        auto group = Group::create();
        a->joinGroup(group);
        b->joinGroup(group);
        edit.scene->layers[2]->layer->name = L"named";
        edit.scene->name = L"three";
    }
    dialog.savePath = path("three.scene");
    ASSERT_TRUE(service.saveScene(3));
    const IniModel model = parseIni(::Test::readFile(dir / "three.scene"));
    // The file records the id the scene had when saved, 3, both in the scene section and on its
    // object. The loads below go into scenes 1 and 2, so the stored id doesn't bind the target.
    EXPECT_EQ(model.at("scene").at("scene"), "3");
    EXPECT_EQ(model.at("0").at("scene"), "3");
    EXPECT_EQ(model.count("project"), 0u);

    Project other;
    const ScenePtr first = other.getScene(1);
    ASSERT_TRUE(other.loadSceneFile(path("three.scene"), first));
    const ScenePtr second = other.getScene(2);
    ASSERT_TRUE(other.loadSceneFile(path("three.scene"), second));
    EXPECT_EQ(first->name, L"three");
    EXPECT_EQ(first->getLayer(2).layer->name, L"named");
    const ObjectPtr firstA = first->getLayer(0).objects.at(0);
    const ObjectPtr secondA = second->getLayer(0).objects.at(0);
    EXPECT_EQ(firstA->group(), first->getLayer(2).objects.at(0)->group());
    // Loading the same file twice must not join the two results: the groups are separate for each
    // load.
    EXPECT_NE(firstA->group(), secondA->group());
}

TEST_F(Scenes, FailedSceneLoadsLeaveNoScene)
{
    ::Test::writeFile(dir / "nowidth.scene",
                      "[scene]\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n");
    EXPECT_FALSE(service.loadScene(path("nowidth.scene"), -1));
    service.project.saveProjectFile(path("project.plp2"));
    // A project file is refused as a scene file; the direct load below shows the message.
    EXPECT_FALSE(service.loadScene(path("project.plp2"), -1));
    EXPECT_FALSE(service.loadScene(path("absent.scene"), -1));
    EXPECT_EQ(service.project.scenes.size(), 1u);
    EXPECT_EQ(service.project.currentSceneId, 0);
    try {
        // `loadSceneFile` throws where the service's `loadScene` returned false. `ADD_FAILURE` is
        // reached only if nothing was thrown.
        Project project;
        project.loadSceneFile(path("project.plp2"), project.getScene(1));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("scene section not found."), std::string::npos);
    }
}

TEST_F(Scenes, ASceneFileLoadsTheObjectsItCan)
{
    addObject(0, 0, 9);
    const ObjectPtr focused = addObject(2, 0, 9);
    {
        UpdateSection edit(&service);
        edit.scene->focusObject = focused;
    }
    dialog.savePath = path("partial.scene");
    ASSERT_TRUE(service.saveScene(0));
    std::string text = ::Test::readFile(dir / "partial.scene");
    const size_t effect = text.find("effect.name=テスト素材");
    ASSERT_NE(effect, std::string::npos);
    // 27 is a length in UTF-8 bytes: 12 for `effect.name=` plus five characters of 3 bytes each.
    // `find` gives the first match, which belongs to object [0].
    text.replace(effect, 27, "effect.name=存在しない");
    ::Test::writeFile(dir / "partial.scene", text);

    Project other;
    const ScenePtr scene = other.getScene(1);
    ::Test::LogLines log;
    // False here means loaded in part, not refused: the object with the unknown effect is missing
    // while the other one is in place.
    EXPECT_FALSE(other.loadSceneFile(path("partial.scene"), scene));
    EXPECT_TRUE(scene->getLayer(0).objects.empty());
    ASSERT_EQ(scene->getLayer(2).objects.size(), 1u);
    // The focus must still find its object although the one before it in the file was dropped.
    EXPECT_EQ(scene->focusObject, scene->getLayer(2).objects[0]);
    const std::vector<std::string> warnings = log.withLevel("WARN");
    ASSERT_FALSE(warnings.empty());
    // `rfind` with position 0 matches only at the start of the line, so this compares a prefix.
    EXPECT_EQ(warnings[0].rfind("WARN|Edit::Project::loadSceneFile|object [0] not loaded: ", 0), 0u) << warnings[0];
}

// A scene file cut inside its last object loads the scene with what it
// holds and says that it was read only in part, as a cut project does: the
// object's last effect lost its values. A scene file of an earlier build,
// without the layout key and the end line, loads as it always did.
TEST_F(Scenes, ASceneFileCutInsideItsLastObjectSaysItIsPartlyRead)
{
    addObject(0, 0, 9);
    const ObjectPtr last = addObject(1, 0, 9);
    {
        UpdateSection edit(&service);
        last->addEffectFromDefine(blurFilter);
    }
    dialog.savePath = path("whole.scene");
    ASSERT_TRUE(service.saveScene(0));
    const std::string whole = ::Test::readFile(dir / "whole.scene");
    LastObjectCuts cut;
    // A fatal assertion inside the helper returns only from the helper; this wrapper also ends the
    // test, so the loop never runs on unfilled cuts.
    ASSERT_NO_FATAL_FAILURE(findLastObjectCuts(whole, "[scene]", cut));

    const std::string partial = "Edit::postError|一部のオブジェクトの読み込みに失敗しました";
    for (const LastObjectCuts::Case& c : cut.cases(whole)) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".scene";
        ::Test::writeFile(dir / file, c.text);
        // Scenes loaded by earlier cases stay in the project, so the count is compared with the
        // one taken just before.
        const size_t scenesBefore = service.project.scenes.size();
        ::Test::LogLines log;
        ASSERT_TRUE(service.loadScene(path(file), -1));
        ASSERT_EQ(service.project.scenes.size(), scenesBefore + 1);
        const ScenePtr loaded = service.project.getSceneList().back();
        EXPECT_EQ(loaded->getLayer(0).objects.size(), 1u);
        EXPECT_EQ(loaded->getLayer(1).objects.size(), 1u);
        // The message must appear for the cut files and must not appear for those marked whole.
        EXPECT_EQ(log.contains(partial), !c.whole) << log.text();
    }
}

TEST_F(Scenes, RenameSettingAndInfo)
{
    dialog.text = L"改名";
    service.renameScene(0);
    EXPECT_EQ(scene().name, L"改名");
    // A name with a line break is refused and the earlier name stays.
    dialog.text = L"two\nlines";
    service.renameScene(0);
    EXPECT_EQ(scene().name, L"改名");
    service.settingScene(0, L"設定", 30, 1, 1280, 720, {0, 0, 0, 0}, 44100);
    EXPECT_EQ(scene().width, 1280);
    EXPECT_EQ(scene().name, L"設定");
    addObject(0, 0, 299);
    // Frames 0 to 299 are 300 frames, which at 30 fps make 10 seconds.
    EXPECT_EQ(scene().getInfoText(), L"設定\n長さ: 00:00:10\n映像: 1280 x 720 / 30fps\n音声: 44.1khz\n");
}

// Scene commands make no undo steps of their own; every scene keeps its own
// history through them, and undo there still restores the scene exactly.
TEST_F(Scenes, HistoriesSurviveSceneCommands)
{
    // The root scene's layers and objects as a scene file, without the
    // scene's own settings (the settings command changes them).
    auto rootObjects = [this] {
        // Saves through the project itself, so no dialog answer is needed.
        service.project.saveSceneFile(path("root.scene"), service.project.findScene(0));
        IniModel model = parseIni(::Test::readFile(dir / "root.scene"));
        model.erase("scene");
        return model;
    };
    ObjectPtr a = addObject(0, 0, 99);
    ObjectPtr b = addObject(1, 10, 20);
    const IniModel before = rootObjects();
    select({a});
    command().splitObject(40);
    const IniModel afterSplit = rootObjects();
    select({b});
    command().deleteObject();
    const IniModel afterDelete = rootObjects();

    dialog.text = L"copy";
    service.duplicateScene(0);
    service.copyScene(0);
    service.pasteScene(0); // makes the pasted scene current
    // The pasted scene is current and starts with an empty history; the root's split and delete
    // don't show up in it.
    EXPECT_FALSE(undo.canUndo());
    create();
    addObject(0, 0, 9);
    select({scene().getLayer(0).objects[0]});
    // Leaves a step in the created scene's history, which must not turn up in the root's.
    command().deleteObject();
    dialog.text = L"renamed";
    service.renameScene(0);
    service.settingScene(0, L"root", 25, 1, 800, 600, {0, 0, 0, 0}, 48000);
    service.deleteScene(service.project.currentSceneId);

    service.updateScene(0);
    ASSERT_TRUE(undo.canUndo());
    // The scene settings were changed by the settings command; the objects
    // walk back through the scene's own history.
    EXPECT_EQ(rootObjects(), afterDelete);
    undo.undo();
    EXPECT_EQ(rootObjects(), afterSplit);
    undo.undo();
    EXPECT_EQ(rootObjects(), before);
    // Two undo calls use up the root's history: the split and the delete are its only steps, none
    // came from the rename or the settings.
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    undo.redo();
    EXPECT_EQ(rootObjects(), afterDelete);
}
