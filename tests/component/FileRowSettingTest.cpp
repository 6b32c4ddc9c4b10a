// The file rows of the built-in media inputs and of script effects in the
// real object settings window: a press on the row shows what the effect
// knows of its file in the shared tooltip (the image's size, the movie's
// information, the model's or the script's path), and changes nothing in the project.
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "control/ButtonControl.h"
#include "control/SliderInputControl.h"
#include "dialog/WindowLinks.h"
#include "effect/EffectItemFile.h"
#include "effect/InputFileSource.h"
#include "effect/builtin/ImageLoad.h"
#include "effect/builtin/ModelLoad.h"
#include "effect/builtin/MovieLoad.h"
#include "effect/builtin/SceneLoad.h"
#include "effect/builtin/WaveImageInput.h"
#include "dialog/EffectPresetDialog.h"
#include "effect/EffectPresetLink.h"
#include "media/GpuServices.h"
#include "event/EventInstance.h"
#include "effect/script/ScriptEffects.h"
#include "plugin/LuaTestSupport.h"
#include "system/Strings.h"
#include "window/ToolTips.h"

#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace SettingTest;

constexpr const wchar_t* scriptName = L"file row script";
constexpr const wchar_t* readerName = L"test reader";

// The media files as the input service would report them (the service
// itself belongs to the plug-in host).
class MediaFiles : public Effect::InputFileSource {
public:
    MediaFiles() { setCurrent(this); }
    ~MediaFiles() override { setCurrent(nullptr); }

    bool getInputFile(const std::wstring& path, int32_t mode, Effect::InputFileFacts& out) override
    {
        const auto found = files.find(path);
        using Facts = Effect::InputFileFacts;
        const uint32_t wanted = mode == ModeAudio ? Facts::FlagAudio : Facts::FlagVideo;
        if (found == files.end() || !(found->second.flags & wanted))
            return false;
        out = found->second;
        return true;
    }
    int32_t mediaGeneration() const override { return 1; }
    bool isMediaFileName(const std::wstring& path) const override { return files.count(path) != 0; }

    void addImage(const std::wstring& path, int32_t width, int32_t height)
    {
        Effect::InputFileFacts facts;
        facts.flags = Effect::InputFileFacts::FlagVideo;
        facts.frameCount = 1;
        facts.width = width;
        facts.height = height;
        facts.pluginName = readerName;
        files[path] = facts;
    }
    // Ten seconds at 30 frames per second with 16-bit stereo sound.
    void addMovie(const std::wstring& path)
    {
        Effect::InputFileFacts facts;
        facts.flags = Effect::InputFileFacts::FlagVideo | Effect::InputFileFacts::FlagAudio;
        facts.frameCount = 300;
        facts.videoFormat = Effect::InputFileFacts::FormatYUY2;
        facts.width = 640;
        facts.height = 360;
        facts.videoRate = 30;
        facts.videoScale = 1;
        facts.audioSampleCount = 441000;
        facts.audioFormatTag = Effect::InputFileFacts::TagPcm;
        facts.bitsPerSample = 16;
        facts.channelCount = 2;
        facts.sampleRate = 44100;
        facts.pluginName = readerName;
        files[path] = facts;
    }

    std::map<std::wstring, Effect::InputFileFacts> files;
};

struct FileRowSetting : SettingWindow {
    FileRowSetting()
    {
        registry.service.registerEffect<Effect::ImageLoad>();
        registry.service.registerEffect<Effect::MovieLoad>();
        registry.service.registerEffect<Effect::ModelLoad>();
        registry.service.registerEffect<Effect::SceneLoad>();
        auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(scriptName);
        auto script = registry.service.registerEffect<Effect::ScriptInput>(resource);
        script->setScriptData({scriptName, "--track0:Size,0,100,10\n--file@path:\nreturn\n"}, L"/scripts", nullptr,
                              nullptr);
        service.setDialogLink(&dialogs);
    }
    ~FileRowSetting() override
    {
        Window::ToolTips::hide();
        service.setDialogLink(nullptr);
    }

    // Presses the free margin of the row, where no field of it takes the
    // press.
    void pressRow(Component::EffectItemBaseControl& row)
    {
        const Window::Rect r = row.visibleRect;
        const QPoint margin(r.x + row.marginWidth / 2, r.y + r.height / 2);
        QTest::mouseMove(canvas(), margin);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, margin);
        settle();
    }

    ::Test::ScriptServiceScope scripts;
    MediaFiles files;
    Dialog::EditDialogs dialogs;
};

TEST_F(FileRowSetting, APressOnTheFileRowShowsWhatTheInputKnowsOfItsFile)
{
    const std::wstring image = System::fromUtf8((dir / "still.png").string());
    const std::wstring unread = System::fromUtf8((dir / "unread%d.png").string());
    const std::wstring movie = System::fromUtf8((dir / "clip.mp4").string());
    const std::wstring model = System::fromUtf8((dir / "cube.obj").string());
    const std::wstring data = System::fromUtf8((dir / "points.csv").string());
    files.addImage(image, 64, 48);
    files.addMovie(movie);

    struct Case {
        const wchar_t* effect;
        std::wstring path;
        std::wstring shown; // empty: no tooltip
    };
    const Case cases[] = {
        {Effect::ImageLoad::Name, image, image + L"\n画像: 64 x 48 \nプラグイン: " + readerName},
        // A file no reader opens shows its path alone ("%d" is not a format).
        {Effect::ImageLoad::Name, unread, unread},
        {Effect::ImageLoad::Name, L"", L""},
        {Effect::MovieLoad::Name, movie,
         movie + L"\n長さ: 00:00:10\n映像: 640 x 360 / 30fps / YUY2\n音声: 44.1khz / 2ch / PCM16bit\n"
                 L"プラグイン: " + readerName},
        {Effect::MovieLoad::Name, L"", L""},
        {Effect::ModelLoad::Name, model, model},
        {scriptName, data, data},
        {scriptName, L"", L""},
    };
    int layer = 0;
    for (const Case& c : cases) {
        const std::string label = System::toUtf8(c.effect) + " [" + System::toUtf8(c.path) + "]";
        const Edit::ObjectPtr object = addObject(layer++, 0, 99, c.effect);
        ASSERT_NE(object, nullptr) << label;
        Effect::EffectBase& input = *object->effects.at(0);
        Effect::EffectItemFile* file = Effect::findFirstFileItem(input.items);
        ASSERT_NE(file, nullptr) << label;
        file->setFilePath(c.path.c_str());
        focus(object);
        settle();

        // Of the rows that do not toggle a check, only the file row answers
        // a press.
        for (Effect::EffectItem* item : input.items)
            if (Component::EffectItemBaseControl* row = rowOf(*item)) {
                const bool toggles = dynamic_cast<Component::EffectItemCheckControl*>(row) != nullptr;
                EXPECT_EQ(bool(row->clickAction), item == file || toggles)
                    << label << " " << System::toUtf8(item->name);
            }
        Component::EffectItemBaseControl* row = rowOf(*file);
        ASSERT_NE(row, nullptr) << label;

        Window::ToolTips::hide();
        const std::string before = saveText("before.plp2");
        pressRow(*row);
        EXPECT_EQ(Window::ToolTips::isShown(), !c.shown.empty()) << label;
        if (!c.shown.empty()) {
            EXPECT_EQ(Window::ToolTips::text(), c.shown) << label;
            ::Test::saveScreenshot(Window::ToolTips::window()->grab().toImage(),
                                   "setting-file-row-tip-" + std::to_string(layer));
        }
        EXPECT_EQ(saveText("after.plp2"), before) << label;
    }
}

// A script with a file parameter takes any dropped file into it; one
// without keeps its rows unbound and refuses files.
TEST_F(FileRowSetting, AScriptTakesFilesOnlyThroughAFileParameter)
{
    const auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"plain script");
    registry.service.registerEffect<Effect::ScriptInput>(resource)->setScriptData(
        {L"plain script", "--track0:Size,0,100,10\nreturn\n"}, L"/scripts", nullptr, nullptr);
    const Edit::ObjectPtr plain = addObject(0, 0, 99, L"plain script");
    const Edit::ObjectPtr withFile = addObject(1, 0, 99, scriptName);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(withFile, nullptr);

    // A file of any type dropped on the file row goes into the parameter,
    // with undo.
    Effect::EffectBase& withFileInput = *withFile->effects.at(0);
    Effect::EffectItemFile& parameter = *Effect::findFirstFileItem(withFileInput.items);
    focus(withFile);
    settle();
    const std::string empty = saveText("empty.plp2");
    auto* row = rowOf<Component::EffectItemBaseControl>(parameter);
    ASSERT_NE(row, nullptr);
    const std::filesystem::path dropped = dir / "notes.xyz";
    std::ofstream(dropped) << "x";
    ASSERT_TRUE(::Test::dropOn(canvas(), centreOf(row->visibleRect), {dropped}));
    settle();
    EXPECT_EQ(System::toUtf8(parameter.path), dropped.string());
    undo.undo();
    EXPECT_EQ(saveText("undone.plp2"), empty);

    const std::wstring path = System::fromUtf8((dir / "any.bin").string());
    Effect::EffectEvent set;
    set.code = Effect::EffectEvent::FileCreated;
    set.argument = &path;
    EXPECT_TRUE(withFileInput.canAcceptFile(nullptr, path));
    EXPECT_TRUE(withFileInput.notifyEvent(set));
    EXPECT_EQ(Effect::findFirstFileItem(withFileInput.items)->path, path);

    Effect::EffectBase& plainInput = *plain->effects.at(0);
    EXPECT_FALSE(plainInput.canAcceptFile(nullptr, path));
    EXPECT_FALSE(plainInput.notifyEvent(set));
    focus(plain);
    settle();
    for (Effect::EffectItem* item : plainInput.items)
        if (Component::EffectItemBaseControl* row = rowOf(*item)) {
            EXPECT_FALSE(bool(row->clickAction)) << System::toUtf8(item->name);
        }
}

// The scene input's scene row stands where a file row would: a press shows
// the chosen scene's information.
TEST_F(FileRowSetting, APressOnTheSceneRowShowsTheScenesInformation)
{
    const int first = scene().id;
    // Made without the scene dialog, then the first scene is shown again.
    service.setDialogLink(nullptr);
    ASSERT_TRUE(service.createScene(L"played", 320, 240, 24, 1, 48000, {0, 0, 0, 0}, -1));
    const Edit::ScenePtr played = service.currentScene();
    {
        Edit::UpdateSection edit(&service);
        service.setCurrentScene(edit, first);
    }
    service.setDialogLink(&dialogs);
    ASSERT_EQ(scene().id, first);

    const Edit::ObjectPtr object = addObject(0, 0, 99, Effect::SceneLoad::Name);
    ASSERT_NE(object, nullptr);
    auto& input = dynamic_cast<Effect::SceneLoad&>(*object->effects.at(0));
    focus(object);
    settle();
    Component::EffectItemBaseControl* row = rowOf(input.scene);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(bool(row->clickAction));

    // No scene chosen: nothing to show.
    Window::ToolTips::hide();
    pressRow(*row);
    EXPECT_FALSE(Window::ToolTips::isShown());

    input.scene.value = played->id;
    const std::string before = saveText("before.plp2");
    pressRow(*row);
    EXPECT_TRUE(Window::ToolTips::isShown());
    EXPECT_EQ(Window::ToolTips::text(), played->getInfoText());
    EXPECT_EQ(saveText("after.plp2"), before);
}

// The settings window's option to show play positions as frame numbers:
// the movie's position row counts frames of the media from 1 and takes
// typed frame numbers back as seconds; with the option off it shows
// seconds.
TEST_F(FileRowSetting, ThePlayPositionShowsFrameNumbersWhenTheOptionIsOn)
{
    const std::wstring movie = System::fromUtf8((dir / "clip.mp4").string());
    files.addMovie(movie); // 30 frames per second
    const Edit::ObjectPtr object = addObject(0, 0, 99, Effect::MovieLoad::Name);
    ASSERT_NE(object, nullptr);
    auto& input = dynamic_cast<Effect::MovieLoad&>(*object->effects.at(0));
    input.file.setFilePath(movie.c_str());
    focus(object);
    settle();
    ASSERT_EQ(panel().options.displayPositionByFrame, 0);

    const auto typePosition = [&](const char* text) {
        auto* row = rowOf<Component::EffectItemNumberControl>(input.position);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->startSlider->bar.visibleRect));
        QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(canvas(), text);
        QTest::keyClick(canvas(), Qt::Key_Return);
        settle();
    };
    const auto shownPosition = [&] {
        auto* row = rowOf<Component::EffectItemNumberControl>(input.position);
        return row ? row->startSlider->valueText : std::wstring(L"(no row)");
    };
    const auto savedPosition = [&](const std::string& name) {
        const std::string text = saveText(name);
        const size_t at = text.find(System::toUtf8(input.position.name) + "=");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    const auto toggleOption = [&] {
        const Window::Rect& area = panel().clientRect;
        chooseFromPopup(QString::fromStdWString(L"再生位置をフレーム番号で表示"));
        QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(area.x + 40, area.y + area.height - 20));
        settle();
    };

    // Off: seconds.
    typePosition("2");
    EXPECT_DOUBLE_EQ(input.position.getPointValue(0), 2.0);
    const std::string twoSeconds = savedPosition("seconds.plp2");
    EXPECT_FALSE(twoSeconds.empty());

    // On: 2 s is frame 61; frame 31 is 1 s; frame 1 is the start.
    toggleOption();
    ASSERT_EQ(panel().options.displayPositionByFrame, 1);
    EXPECT_EQ(shownPosition(), L"61");
    ::Test::saveScreenshot(canvas()->grab().toImage(), "setting-position-frames");
    typePosition("31");
    EXPECT_DOUBLE_EQ(input.position.getPointValue(0), 1.0);
    EXPECT_EQ(shownPosition(), L"31");
    typePosition("1");
    EXPECT_DOUBLE_EQ(input.position.getPointValue(0), 0.0);
    typePosition("31");
    const std::string oneSecond = savedPosition("frames.plp2");
    EXPECT_NE(oneSecond, twoSeconds);
    typePosition("61");
    EXPECT_EQ(savedPosition("frames-back.plp2"), twoSeconds);

    // Off again: seconds are shown and typed.
    toggleOption();
    ASSERT_EQ(panel().options.displayPositionByFrame, 0);
    EXPECT_EQ(shownPosition(), L"2.000");
    typePosition("1");
    EXPECT_EQ(savedPosition("seconds-again.plp2"), oneSecond);

    // A movie no reader opens has no frame rate: it keeps seconds.
    panel().options.displayPositionByFrame = 1;
    const Edit::ObjectPtr unread = addObject(1, 0, 99, Effect::MovieLoad::Name);
    ASSERT_NE(unread, nullptr);
    auto& unreadInput = dynamic_cast<Effect::MovieLoad&>(*unread->effects.at(0));
    unreadInput.file.setFilePath(System::fromUtf8((dir / "unread.mp4").string()).c_str());
    focus(unread);
    settle();
    auto* unreadRow = rowOf<Component::EffectItemNumberControl>(unreadInput.position);
    ASSERT_NE(unreadRow, nullptr);
    EXPECT_EQ(unreadRow->startSlider->valueText, L"0.000");
    panel().options.displayPositionByFrame = 0;
}

// A YUV movie's file row carries the YUV button: its menu sets the colour
// space and range as one undoable edit each; the range is greyed for YC48
// pictures, and a movie of other pictures has no button.
TEST_F(FileRowSetting, TheYuvButtonOfTheMovieRowSetsColourSpaceAndRangeWithUndo)
{
    const std::wstring movie = System::fromUtf8((dir / "clip.mp4").string());
    const std::wstring rgb = System::fromUtf8((dir / "rgb.mp4").string());
    files.addMovie(movie); // YUY2
    files.addMovie(rgb);
    files.files[rgb].videoFormat = 0;
    const Edit::ObjectPtr object = addObject(0, 0, 99, Effect::MovieLoad::Name);
    ASSERT_NE(object, nullptr);
    auto& input = dynamic_cast<Effect::MovieLoad&>(*object->effects.at(0));
    input.file.setFilePath(movie.c_str());
    focus(object);
    settle();

    auto* row = rowOf<Component::EffectItemFileControl>(input.file);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->label->iconBitmap, nullptr);
    EXPECT_TRUE(row->label->iconControl.shown);
    EXPECT_EQ(row->label->iconControl.toolTipText, L"YUVの設定");
    const auto pressIcon = [&] {
        auto* current = rowOf<Component::EffectItemFileControl>(input.file);
        ASSERT_NE(current, nullptr);
        const QPoint at = centreOf(current->label->iconControl.rect);
        QTest::mouseMove(canvas(), at);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at);
        settle();
    };

    const std::string before = saveText("before.plp2");
    chooseFromPopup("Full");
    pressIcon();
    EXPECT_EQ(input.yuv.colorRange, 1);
    const std::string full = saveText("full.plp2");
    EXPECT_NE(full, before);
    if (!input.yuv.colorSpaces.empty()) {
        chooseFromPopup(QString::fromStdWString(input.yuv.colorSpaces.front()));
        pressIcon();
        EXPECT_EQ(input.yuv.colorSpace, 1);
        undo.undo();
        EXPECT_EQ(saveText("space-undone.plp2"), full);
    }
    undo.undo();
    EXPECT_EQ(saveText("undone.plp2"), before);

    // YC48 pictures: the range is greyed, the colour space is not.
    files.files[movie].videoFormat = Effect::InputFileFacts::FormatYC48;
    input.infoGeneration = 0; // the facts are read again
    panel().applyOptions(false);
    settle();
    std::map<QString, bool> enabled;
    ::Test::whenPopupOpens([&enabled](QWidget* popup) {
        if (auto* menu = qobject_cast<QMenu*>(popup))
            for (QAction* action : menu->actions())
                enabled[action->text()] = action->isEnabled();
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    pressIcon();
    EXPECT_EQ(enabled[QString::fromStdWString(L"YUVレンジ")], false);
    EXPECT_EQ(enabled[QString::fromStdWString(L"YUV色空間")], true);
    EXPECT_EQ(saveText("yc48.plp2"), before);

    // Other pictures: no button.
    const Edit::ObjectPtr other = addObject(1, 0, 99, Effect::MovieLoad::Name);
    auto& otherInput = dynamic_cast<Effect::MovieLoad&>(*other->effects.at(0));
    otherInput.file.setFilePath(rgb.c_str());
    focus(other);
    settle();
    auto* otherRow = rowOf<Component::EffectItemFileControl>(otherInput.file);
    ASSERT_NE(otherRow, nullptr);
    EXPECT_EQ(otherRow->label->iconBitmap, nullptr);
}

} // namespace

// The waveform input without a file shows the current scene's sound, and
// its row says so; a preset chosen from its button redraws the preview at
// once, as any item edit does.
TEST_F(FileRowSetting, TheWaveformRowNamesTheScenesSoundAndItsPresetsRedrawAtOnce)
{
    GpuTest::GpuServices::get();
    registry.service.registerEffect<Effect::WaveImageInput>();
    const Edit::ObjectPtr object = addObject(0, 0, 99, Effect::WaveImageInput::Name);
    ASSERT_NE(object, nullptr);
    auto& wave = dynamic_cast<Effect::WaveImageInput&>(*object->effects.at(0));
    focus(object);
    settle();
    auto* row = rowOf<Component::EffectItemFileControl>(wave.file);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field->text, L"現在のシーンの音声");

    // Every object change the preview hears of redraws it.
    std::vector<Edit::Object*> changed;
    Event::EventInstance listener;
    events.instance()->addListener<Event::EventList::ObjectChanged>(
        &listener, [&changed](const Edit::ObjectPtr& o) { changed.push_back(o.get()); });
    auto* button = rowOf<Component::EffectItemButtonControl>(wave.presetButton);
    ASSERT_NE(button, nullptr);
    Dialog::EffectPresetWindows presetWindows;
    Effect::EffectPresetLink* previous = Effect::getEffectPresetLink();
    Effect::setEffectPresetLink(&presetWindows);
    chooseFromPopup(QStringLiteral("Type5"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(button->button->visibleRect));
    settle();
    Effect::setEffectPresetLink(previous);
    EXPECT_EQ(wave.spectrum.value, 1);
    EXPECT_EQ(wave.mirror.value, 1);
    EXPECT_EQ(wave.spaceX.value, 80);
    EXPECT_NE(std::find(changed.begin(), changed.end(), object.get()), changed.end())
        << "the preview was not told to redraw";
}
