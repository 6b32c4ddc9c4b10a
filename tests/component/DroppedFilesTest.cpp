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
    RiffTest::AviLayout movie;
    movie.width = 16;
    movie.height = 8;
    movie.frames = 10;
    movie.rate = 30;
    movie.audio = true;
    const std::filesystem::path file = dir / "take.avi";
    ::Test::writeFile(file, RiffTest::makeAvi(movie));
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

} // namespace
