// A movie with sound dropped on the timeline or on the preview: the switch
// "動画ファイルのドラッグ＆ドロップ時に音声を分離" of the timeline's options
// decides for both drops, from the moment it is chosen.
#include "PreviewFixture.h"
#include "TimelineFixture.h"

#include "../plugin/RiffWriter.h"
#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "component/MouseKeyWatch.h"
#include "dialog/WindowLinks.h"
#include "effect/builtin/BasicOutput.h"
#include "system/IniFile.h"
#include "system/Strings.h"
#include "plugin/InputService.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr wchar_t optionsMenu[] = L"オプション";
constexpr wchar_t separateItem[] = L"動画ファイルのドラッグ＆ドロップ時に音声を分離";

// A movie with sound, 10 frames of 16 x 8 at 30 a second, written into
// the folder.
std::filesystem::path writeMovieWithSound(const std::filesystem::path& folder)
{
    RiffTest::AviLayout movie;
    movie.width = 16;
    movie.height = 8;
    movie.frames = 10;
    movie.rate = 30;
    movie.audio = true;
    const std::filesystem::path file = folder / "take.avi";
    ::Test::writeFile(file, RiffTest::makeAvi(movie));
    return file;
}

// The preview beside the timeline in one main window, with the readers of
// movie files.
struct PreviewBesideTimeline {
    PreviewBesideTimeline()
    {
        fx.editService().setKeyWatchLink(&keyWatch);
        fx.editService().setDialogLink(&dialogs);
        fx.system.service().updateLayout();
        QCoreApplication::processEvents();
    }
    ~PreviewBesideTimeline()
    {
        timeline.reset();
        fx.editService().setKeyWatchLink(nullptr);
        fx.editService().setDialogLink(nullptr);
    }

    Component::EditComponent& panel() { return *Component::EditComponent::instance(); }
    Component::EditLayerObjectControl& area() { return *panel().objectArea; }
    // A point of a visible layer's row on the timeline, three quarters
    // along it: past the objects the preview's drops place at frame 0.
    QPoint rowPoint(int row)
    {
        const Component::EditLayerObjectControl& a = area();
        return QPoint(a.controlRect.x + a.controlRect.width * 3 / 4, a.controlRect.y + row * a.rowHeight + a.rowHeight / 2);
    }
    int objectCount()
    {
        int count = 0;
        for (int layer = 0; layer < fx.scene().layerCount(); ++layer)
            count += static_cast<int>(fx.scene().getLayer(layer).objects.size());
        return count;
    }
    // Whether the switch shows ticked in the timeline's options menu.
    bool ticked()
    {
        std::map<std::wstring, bool> checked;
        TimelineTest::chooseMenuPath({}, [&checked](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (QMenu* sub = action->menu(); sub && action->text().toStdWString() == optionsMenu)
                    for (QAction* item : sub->actions())
                        checked[item->text().toStdWString()] = item->isChecked();
        });
        QTest::mouseClick(fx.system.canvas(), Qt::RightButton, {}, rowPoint(visibleRows() - 1));
        EXPECT_EQ(checked.count(separateItem), 1u);
        return checked[separateItem];
    }
    void toggle()
    {
        TimelineTest::chooseMenuPath({optionsMenu, separateItem});
        QTest::mouseClick(fx.system.canvas(), Qt::RightButton, {}, rowPoint(visibleRows() - 1));
    }
    int visibleRows() { return area().controlRect.height / std::max(area().rowHeight, 1); }

    Test::PreviewFixture fx{1280, 900};
    System::Singleton<Plugin::InputService> inputs;
    Component::MouseKeyWatch keyWatch;
    Dialog::EditDialogs dialogs;
    std::optional<System::Singleton<Component::EditComponent>> timeline{std::in_place};
};

TEST(DroppedFiles, TheTimelinesSoundSwitchDecidesForDropsOnThePreviewAndTheTimelineAtOnce)
{
    PreviewBesideTimeline editor;
    ::Test::TempDir dir;
    const std::filesystem::path file = writeMovieWithSound(dir.path());
    ASSERT_GE(editor.visibleRows(), 4);
    const Window::Rect& image = editor.fx.panel().view->imageControl.visibleRect;
    const QPoint onPreview(image.x + image.width / 2, image.y + image.height / 2);

    struct Case {
        bool separate;
        bool onPreview;
        int row; // the timeline's row
    };
    const Case cases[] = {{true, true, 0}, {true, false, 0}, {false, true, 0}, {false, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.separate ? "separate " : "together ") + (c.onPreview ? "preview" : "timeline"));
        if (editor.ticked() != c.separate)
            editor.toggle();
        ASSERT_EQ(editor.ticked(), c.separate);
        const int before = editor.objectCount();
        ASSERT_TRUE(::Test::dropOn(editor.fx.system.canvas(), c.onPreview ? onPreview : editor.rowPoint(c.row), {file}));
        EXPECT_EQ(editor.objectCount() - before, c.separate ? 2 : 1);
    }
}

// A movie with sound placed by the user, then "音声を分離" from the
// timeline's object menu: the picture stays where it was put, moving as it
// did, and the new sound object plays at the volume and pan the movie had;
// undo gives back the movie as it was.
TEST(DroppedFiles, SeparatingTheSoundKeepsThePlacementOfThePictureAndTheVolume)
{
    PreviewBesideTimeline editor;
    ::Test::TempDir dir;
    const std::filesystem::path file = writeMovieWithSound(dir.path());
    if (editor.ticked())
        editor.toggle();
    ASSERT_TRUE(::Test::dropOn(editor.fx.system.canvas(), editor.rowPoint(0), {file}));
    Edit::Scene& scene = editor.fx.scene();
    ASSERT_EQ(scene.getLayer(0).objects.size(), 1u);
    const Edit::ObjectPtr object = scene.getLayer(0).objects[0];
    ASSERT_EQ(std::wstring(object->effects.at(1)->name), Effect::EffectName::MovieOutput);
    Edit::EditCommand(editor.fx.editService()).createSection(object, object->start + 2);
    editor.fx.edited([&] {
        auto& output = dynamic_cast<Effect::MovieOutput&>(*object->effects[1]);
        output.x.fromString("720.00,400.00,100.00,直線移動,0");
        output.y.fromString("380");
        output.zoom.fromString("30");
        output.blend.fromString("加算");
        output.volume.fromString("50");
        output.pan.fromString("-30");
    });
    auto texts = [](const Effect::EffectBase& effect, std::initializer_list<const wchar_t*> names) {
        std::vector<std::string> out;
        for (const wchar_t* name : names)
            out.push_back(effect.findItem(name) ? effect.findItem(name)->toString() : "none");
        return out;
    };
    const std::vector<std::string> placed = texts(*object->effects[1], {L"X", L"Y", L"拡大率", L"合成モード"});
    const std::vector<std::string> loud = texts(*object->effects[1], {L"音量", L"左右"});
    const auto saveText = [&](const char* name) {
        editor.fx.editService().project.saveProjectFile(System::fromUtf8((dir / name).string()));
        return ::Test::readFile(dir / name);
    };
    const std::string before = saveText("before.plp2");

    // The object's middle, on the timeline's first row.
    const Component::EditLayerObjectControl& area = editor.area();
    const int middle = (object->start + object->end) / 2;
    const QPoint onObject(area.controlRect.x + Component::framePixel(middle, scene.displayFrame, scene.zoom.value) + 2,
                          area.controlRect.y + (0 - scene.displayLayer) * area.rowHeight + area.rowHeight / 2);
    TimelineTest::chooseMenuPath({L"音声を分離"});
    QTest::mouseClick(editor.fx.system.canvas(), Qt::RightButton, {}, onObject);

    ASSERT_EQ(std::wstring(object->effects.at(1)->name), Effect::EffectName::VideoOutput);
    EXPECT_EQ(texts(*object->effects[1], {L"X", L"Y", L"拡大率", L"合成モード"}), placed);
    EXPECT_EQ(placed[0], "720.00,400.00,100.00,直線移動,0");
    ASSERT_EQ(scene.getLayer(1).objects.size(), 1u);
    const Edit::ObjectPtr sound = scene.getLayer(1).objects[0];
    ASSERT_EQ(std::wstring(sound->effects.at(1)->name), Effect::EffectName::AudioOutput);
    EXPECT_EQ(texts(*sound->effects[1], {L"音量", L"左右"}), loud);
    // The saved picture output holds the placement.
    System::IniFile saved;
    saved.loadMemory(saveText("after.plp2"));
    const System::IniFile::SectionRef output = saved.getSection("0.1");
    EXPECT_EQ(output.findValue("effect.name").text, "標準描画");
    EXPECT_EQ(output.findValue("X").text, "720.00,400.00,100.00,直線移動,0");
    EXPECT_EQ(output.findValue("Y").text, "380.00");

    editor.fx.undo.instance()->undo();
    EXPECT_EQ(saveText("undone.plp2"), before);
}

} // namespace
