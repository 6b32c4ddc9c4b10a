// Cursor moves, the preview's display switches, text editing, the cache
// command and scenes made from media files.
#include "CommandFixture.h"

#include "effect/EffectEvent.h"

using namespace Edit;
using namespace ProjectTest;
using namespace CommandTest;

namespace {

inline constexpr wchar_t textInput[] = L"テキスト";

// The built-in text effect's shape: a text item; it remembers the files it
// was given.
class TextInput : public Effect::EffectBase {
public:
    // The items enter themselves in the base class's list, which exists by the time they are
    // built. The members are built in the order of their declaration, so size comes before text.
    TextInput()
        : EffectBase(textInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          size(items, L"サイズ", 34, 1, 1000), text(items, L"テキスト", L"")
    {
    }
    // A new instance starts with an empty file list, so what one object was given never shows up
    // in another.
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<TextInput>(); }
    // A path containing "壊れ" throws before it is stored, which lets a test play an effect that
    // refuses its file. Events other than a created file are accepted and leave no trace.
    bool notifyEvent(const Effect::EffectEvent& event) override
    {
        if (event.code == Effect::EffectEvent::FileCreated && event.getPath()) {
            EXPECT_NE(event.edit, nullptr);
            if (event.getPath()->find(L"壊れ") != std::wstring::npos)
                throw std::runtime_error("broken file");
            files.push_back(*event.getPath());
        }
        return true;
    }
    Effect::EffectItemInteger size;
    Effect::EffectItemText text;
    std::vector<std::wstring> files;
};

// Records the calls of the outside services, each with whether the edit
// lock was held.
struct Outside : RenderViewLink, CacheLink, InputFileLink, ScriptEffectLink, TextEditLink {
    // One object plays all five links, so calls to different services end up in one ordered list.
    EditService& service;
    std::vector<std::string> calls;
    MediaFileInfo info;
    bool opens = true;
    EffectItemTarget textTarget;

    explicit Outside(EditService& service) : service(service) {}
    void record(std::string call)
    {
        // The suffix tells which side of the lock a call came from. The display switches and the
        // cache steps are expected with it, the start of text editing without it.
        calls.push_back(std::move(call) + (service.isLockedByThisThread() ? " locked" : ""));
    }
    void setVideoSetting(const char* key, int value) override
    {
        record(std::string(key) + "=" + std::to_string(value));
    }
    void waitAllTasks() override { record("wait"); }
    void clearMediaCaches() override { record("clear"); }
    void advanceMediaGeneration() override { record("generation"); }
    void closeAllFiles() override { record("close"); }
    // The prepared info is handed out even when opens is false; only the return value tells the
    // caller that the file could not be read.
    bool getMediaFile(const std::wstring& path, MediaFileInfo& out) override
    {
        record("open");
        out = info;
        return opens;
    }
    void registerScriptEffects() override { record("scripts"); }
    void startTextEdit(const EffectItemTarget& target) override
    {
        record("edit text");
        textTarget = target;
    }
};

struct ViewCommands : CommandFixture {
    // Built from the base fixture's service, which is complete before this member is initialised.
    Outside outside{service};

    ViewCommands()
    {
        registry.service.registerEffect<TextInput>();
        service.commandLinks.renderView = &outside;
        service.commandLinks.cache = &outside;
        service.commandLinks.inputFile = &outside;
        service.commandLinks.scriptEffects = &outside;
        service.commandLinks.textEdit = &outside;
    }
};

} // namespace

TEST_F(ViewCommands, MoveToSpecifiedTime)
{
    addObject(0, 0, 500);
    scene().cursorFrame = 12;
    // The answers are used up in order, one for each command. The empty one stands for a cancelled
    // dialog and leaves the cursor at 12, 300 is taken as it is, and 900 lies past the object's
    // end at 500.
    dialog.frameAnswers = {std::nullopt, 300, 900};
    command().moveToSpecifiedTime();
    EXPECT_EQ(scene().cursorFrame, 12);
    EXPECT_EQ(dialog.shownFrames.back(), 12);
    EXPECT_EQ(dialog.titles.back(), L"指定時間に移動");
    command().moveToSpecifiedTime();
    EXPECT_EQ(scene().cursorFrame, 300);
    command().moveToSpecifiedTime();
    EXPECT_EQ(scene().cursorFrame, 500); // clamped to the scene's last frame
}

TEST_F(ViewCommands, SectionMovesFollowTheFocusObject)
{
    ObjectPtr object = addObject(0, 10, 100);
    object->sectionStarts = {20, 60}; // sections start at 10, 30 and 70
    // This longer object makes the scene reach frame 300, so a cursor at 250 is inside the scene
    // but past the focus object. Its own bounds must not attract the cursor.
    addObject(1, 0, 300);
    struct Case {
        bool next;
        int from;
        int to;
    };
    // The stops are 10, 30, 70 and the last frame 100. From 31 the next stop is 70, and from 100
    // there is none, so the cursor stays. A cursor past the object goes back to 100 in both
    // directions, while one before it, at 5, does not move for a previous step.
    const Case cases[] = {
        {true, 0, 10},   {true, 10, 30},  {true, 31, 70},   {true, 70, 100}, {true, 100, 100},
        {true, 250, 100}, {false, 250, 100}, {false, 100, 70}, {false, 70, 30}, {false, 30, 10},
        {false, 10, 10}, {false, 5, 5},
    };
    // Section moves only shift the cursor and must not open an edit transaction, so the count has
    // to be the same after all the cases.
    const uint64_t transactions = service.transactionCount();
    scene().focusObject = object;
    for (const Case& c : cases) {
        scene().cursorFrame = c.from;
        if (c.next)
            command().moveNextSection();
        else
            command().movePrevSection();
        EXPECT_EQ(scene().cursorFrame, c.to) << (c.next ? "next from " : "previous from ") << c.from;
    }
    EXPECT_EQ(service.transactionCount(), transactions);

    // Without a focus object the command does nothing, even though the object on layer 1 would
    // offer a stop at 300.
    scene().focusObject.reset();
    scene().cursorFrame = 0;
    command().moveNextSection();
    EXPECT_EQ(scene().cursorFrame, 0);
}

TEST_F(ViewCommands, DisplaySwitchesSetTheRenderSettingsUnderTheLock)
{
    addObject(0, 0, 9);
    LogRecorder log;
    runUnchanged([&] {
        command().setGridXY(true);
        command().setCameraGrid(false);
        command().setCameraFreeView(true);
        command().setVisibleClippingObjectView(false);
    });
    // Each switch makes exactly one call, with true and false passed on as 1 and 0.
    EXPECT_EQ(outside.calls, (std::vector<std::string>{"GridXY=1 locked", "CameraGrid=0 locked",
                                                      "CameraFreeView=1 locked", "VisibleClippingObject=0 locked"}));
    EXPECT_TRUE(log.contains("set xy grid enable=1"));
    EXPECT_TRUE(log.contains("set visible clipping object enable=0"));
}

TEST_F(ViewCommands, ClearCacheRunsEveryStepUnderTheLock)
{
    runUnchanged([&] { command().clearCache(); });
    // The order matters as much as the lock: running tasks are waited for before the caches they
    // may use are cleared and the files closed, and the script effects are registered last.
    EXPECT_EQ(outside.calls, (std::vector<std::string>{"wait locked", "clear locked", "close locked",
                                                      "generation locked", "scripts locked"}));
}

TEST_F(ViewCommands, EditObjectTextNeedsOneTextObject)
{
    ObjectPtr text = addObject(0, 0, 9, textInput);
    ObjectPtr plain = addObject(1, 0, 9);
    // With two objects selected the command backs out early and the selection survives. With a
    // single object it is cleared, even when that object has no text to edit.
    select({text, plain});
    command().editObjectText();
    EXPECT_TRUE(outside.calls.empty());
    EXPECT_EQ(scene().selection.objects.size(), 2u);

    select({plain});
    command().editObjectText();
    EXPECT_TRUE(outside.calls.empty());
    EXPECT_TRUE(scene().selection.empty());

    select({text});
    command().editObjectText();
    // There is no " locked" suffix, so the editor is started while this thread does not hold the
    // edit lock.
    EXPECT_EQ(outside.calls, std::vector<std::string>{"edit text"});
    EXPECT_TRUE(scene().selection.empty());
    EXPECT_EQ(scene().focusObject, text);
    EXPECT_EQ(outside.textTarget.object, text);
    EXPECT_EQ(outside.textTarget.effect, text->effects[0]);
    // The addresses are compared, so the target must be the text item inside this object's own
    // effect and not its size item or a copy. The cast holds because the object was made with the
    // text effect.
    EXPECT_EQ(outside.textTarget.item, &static_cast<TextInput&>(*text->effects[0]).text);
}

TEST_F(ViewCommands, SceneFromFileTakesTheFilesShape)
{
    // A second scene is needed to tell "in front of the reference" from "at the end": the new
    // scene must take index 1 and push the reference to index 2.
    service.createSceneLikeCurrent(-1);
    const int reference = service.currentScene()->id;
    outside.info = {true, 640, 480, 30000, 1001, true, 48000};
    const std::wstring file = path("素材.txt");
    ASSERT_TRUE(service.createSceneFromFile(file, reference));
    // The new scene has become the current one, since scene() is read again only after the call.
    const Scene& created = scene();
    EXPECT_EQ(created.name, L"素材");
    EXPECT_EQ(created.width, 640);
    EXPECT_EQ(created.height, 480);
    EXPECT_EQ(created.videoRate, 30000);
    EXPECT_EQ(created.videoScale, 1001);
    EXPECT_EQ(created.audioRate, 48000);
    // Listed in front of the reference scene.
    const std::vector<ScenePtr> list = service.project.getSceneList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]->id, created.id);
    EXPECT_EQ(list[2]->id, reference);
    // The file became an object at layer 0, frame 0 of the new scene.
    ASSERT_EQ(created.getLayer(0).objects.size(), 1u);
    const ObjectPtr& object = created.getLayer(0).objects[0];
    EXPECT_EQ(object->start, 0);
    // The effect receives the full path through its file event, whereas the scene's name above is
    // the file name without its extension.
    EXPECT_EQ(static_cast<TextInput&>(*object->effects[0]).files, std::vector<std::wstring>{file});
    EXPECT_EQ(created.focusObject, object);
    EXPECT_EQ(created.undoSteps.steps.size(), 1u);
}

TEST_F(ViewCommands, SceneFromFileKeepsSafeValues)
{
    // A damaged header: no usable size or rate.
    outside.info = {true, 0, 100000, 0, 0, true, -5};
    ASSERT_TRUE(service.createSceneFromFile(path("変.txt"), -1));
    // Sizes are forced into range: width 0 becomes 32 and height 100000 becomes 16384. A rate or
    // scale of 0 becomes 1, which keeps the frame rate from dividing by zero, and an audio rate of
    // -5 is replaced by that of scene 0.
    EXPECT_EQ(scene().width, 32);
    EXPECT_EQ(scene().height, 16384);
    EXPECT_EQ(scene().videoRate, 1);
    EXPECT_EQ(scene().videoScale, 1);
    EXPECT_EQ(scene().audioRate, service.project.findScene(0)->audioRate);
}

TEST_F(ViewCommands, SceneFromFileRefusesWhatCannotBeRead)
{
    const size_t scenes = service.project.scenes.size();
    // The outside service would still open this file, so the refusal comes from its extension. The
    // next call has a known extension and fails on opening; neither may leave a scene behind or
    // change the current one.
    EXPECT_FALSE(service.createSceneFromFile(path("謎.xyz"), -1));
    outside.opens = false;
    EXPECT_FALSE(service.createSceneFromFile(path("開かない.txt"), -1));
    EXPECT_EQ(service.project.scenes.size(), scenes);
    EXPECT_EQ(scene().id, 0);
}

TEST_F(ViewCommands, SceneFromAFileTheEffectRefusesStaysEmpty)
{
    outside.info = {true, 64, 64, 30, 1, false, 0};
    // The effect throws on this name. The exception stays inside the call, which returns false,
    // but the scene made before it remains and is current, without an object or an undo step.
    EXPECT_FALSE(service.createSceneFromFile(path("壊れ.txt"), -1));
    EXPECT_NE(scene().id, 0);
    EXPECT_TRUE(scene().getLayer(0).objects.empty());
    EXPECT_TRUE(scene().undoSteps.steps.empty());
}

TEST_F(ViewCommands, SceneSettingOnlyFromMovieFiles)
{
    const std::string before = saveText();
    outside.info = {true, 640, 480, 24, 1, false, 0};
    service.updateSceneSetting(path("素材.txt"));
    // The media info is valid, so it is the file type that stops the update. The empty call list
    // shows that the file was not even opened.
    EXPECT_EQ(saveText(), before);
    EXPECT_TRUE(outside.calls.empty());
}
