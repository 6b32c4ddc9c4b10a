// Menu items that act on panels: editing an object's text in the text
// window, zooming the preview, showing its level meter and playing the
// scene, each through the menu bar and its key.
#include "EditorFixture.h"
#include "support/WidgetDriver.h"

#include "component/EffectTextSettingComponent.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemText.h"
#include "menu/bar/DisplayMenu.h"
#include "render/RenderService.h"
#include "system/LogService.h"
#include "system/Singleton.h"
#include "window/RenderTargetWindow.h"
#include "window/WindowCanvas.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QApplication>

#include <string>
#include <vector>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;

constexpr wchar_t textEffect[] = L"テキスト";
constexpr int keyE = 'E';
constexpr int keypadPlus = 0x6B;
constexpr int keypadMinus = 0x6D;
constexpr int keySpace = 0x20;

Edit::ObjectPtr addObject(int layer, int start, int end, const wchar_t* effect)
{
    Edit::UpdateSection section(&edit());
    section.updateLayer = true;
    return section.scene->createObjectWithEffect(effect, layer, start, end);
}

// What the text window shows after a request to edit.
struct TextEditState {
    bool shown = false;
    bool editorFocused = false;
    bool keyboardOnEditor = false;
    // The window the editor is drawn on takes the keys.
    bool canvasTakesKeys = false;
    std::wstring text;
    int selectStart = -1;
    int selectEnd = -1;
};

TextEditState readTextWindow()
{
    TextEditState state;
    Component::EffectTextSettingComponent& window = *Component::EffectTextSettingComponent::instance();
    Component::EffectTextSettingControl& editor = *window.editor;
    state.shown = !window.isHidden();
    state.editorFocused = editor.focused;
    state.keyboardOnEditor = editor.mouseService && editor.mouseService->focusReceiver == &editor;
    Window::RenderTargetWindow* host = window.hostTarget();
    state.canvasTakesKeys = host && host->window && host->window->window()->focusWidget() == host->window;
    state.text = editor.text;
    state.selectStart = editor.selectStart;
    state.selectEnd = editor.selectEnd;
    return state;
}

TEST(EditMenu, EditingTheTextShowsTheTextWindowFocusedWithTheWholeTextSelected)
{
    const std::wstring original = L"Hello world";
    const int length = static_cast<int>(original.size());
    TextEditState fromMenu, fromKey;
    bool hiddenAtStart = false;
    std::wstring typedOver;
    std::vector<size_t> selectionAfter;
    runEditor([&] {
        Component::EffectTextSettingComponent& window = *Component::EffectTextSettingComponent::instance();
        hiddenAtStart = window.isHidden();
        const Edit::ObjectPtr other = addObject(0, 0, 9, textEffect);
        const Edit::ObjectPtr object = addObject(1, 0, 9, textEffect);
        Effect::EffectItemText* item = Component::EffectTextSettingComponent::findTextTarget(object).item;
        ASSERT_NE(item, nullptr);
        item->text = original;
        edit().setFocusObject(object);
        // Selected with the object: the command clears the selection.
        edit().addSelectObject(object, true);

        clickItem(Top::Edit, L"オブジェクトのテキストを編集");
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(!window.isHidden()); }));
        fromMenu = readTextWindow();
        selectionAfter.push_back(scene().selection.objects.size());
        // Typing replaces the selected text of the object.
        Window::RenderTargetWindow* host = window.hostTarget();
        ASSERT_TRUE(host && host->window);
        QTest::keyClicks(host->window, "Bye");
        // The object takes the keys once the preview's frame lets go of the
        // project.
        ::Test::waitUntil([&] { return item->text == L"Bye"; });
        typedOver = item->text;

        // Made again (as docking or floating does) and hidden, the window is
        // brought back by the key on another text object.
        window.recreateClient();
        Component::EffectTextSettingComponent& again = *Component::EffectTextSettingComponent::instance();
        again.setVisible(false);
        Window::WindowService::instance()->updateLayout();
        Effect::EffectItemText* otherItem = Component::EffectTextSettingComponent::findTextTarget(other).item;
        otherItem->text = original;
        edit().setFocusObject(other);
        EXPECT_TRUE(pressShortcut(keyE, Window::KeyCode::ctrl));
        fromKey = readTextWindow();
        EXPECT_EQ(again.editor->target.item, otherItem);
    });
    EXPECT_TRUE(hiddenAtStart);
    for (const TextEditState& state : {fromMenu, fromKey}) {
        EXPECT_TRUE(state.shown);
        EXPECT_TRUE(state.editorFocused);
        EXPECT_TRUE(state.keyboardOnEditor);
        EXPECT_TRUE(state.canvasTakesKeys);
        EXPECT_EQ(state.text, original);
        EXPECT_EQ(state.selectStart, 0);
        EXPECT_EQ(state.selectEnd, length);
    }
    EXPECT_EQ(selectionAfter, std::vector<size_t>{0});
    EXPECT_EQ(typedOver, L"Bye");
}

// The zoom items step from the fitted zoom, which comes from the preview's
// size and its frame; the frame arrives from a render thread some time after
// the start. A test drives the editor only once it is laid out at its
// window's size and the preview shows that frame, as a user first sees it.
TEST(DisplayMenu, TestsDriveTheEditorOnceThePreviewShowsItsFirstFrame)
{
    bool settled = false, framed = false;
    runEditor([&] {
        settled = ::Test::editorSettled();
        framed = Component::PreviewEditComponent::instance()->view->bitmap != nullptr;
    });
    EXPECT_TRUE(settled);
    EXPECT_TRUE(framed);
}

TEST(DisplayMenu, PreviewZoomItemsAndKeysSetThePreviewsDisplayZoom)
{
    std::vector<int> zooms;
    int fit = 0;
    runEditor([&] {
        Component::PreviewEditComponent& preview = *Component::PreviewEditComponent::instance();
        auto chooseAndRead = [&](const std::wstring& text) {
            clickItem(Top::Display, text);
            zooms.push_back(preview.displayZoom);
        };
        chooseAndRead(L"50%");
        chooseAndRead(L"100%");
        chooseAndRead(L"ズームイン");
        chooseAndRead(L"ズームアウト");
        EXPECT_TRUE(pressShortcut(keypadPlus));
        zooms.push_back(preview.displayZoom);
        EXPECT_TRUE(pressShortcut(keypadMinus));
        zooms.push_back(preview.displayZoom);
        chooseAndRead(L"800%");
        for (int step = 0; step < 20; ++step)
            pressShortcut(keypadPlus);
        zooms.push_back(preview.displayZoom);
        chooseAndRead(L"ウィンドウサイズ");
        // From fitting, the step starts at the fitted zoom.
        fit = preview.view->getFitZoom();
        chooseAndRead(L"ズームイン");
    });
    const int fromFit = Menu::DisplayMenu::stepPreviewZoom(0, fit, Menu::DisplayMenu::zoomInFactor);
    EXPECT_EQ(zooms, (std::vector<int>{50, 100, 110, 99, 109, 98, 800, 4000, 0, fromFit}));
    EXPECT_GT(fit, 0);
}

// Whether the log view holds a line with the text.
bool logged(const std::string& text)
{
    auto* log = System::Singleton<System::LogService>::instance();
    if (!log)
        return false;
    for (const System::LogService::Entry& entry : log->copyView(20))
        if (entry.text.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(DisplayMenu, LevelMeterItemLaysThePreviewOutAgainAndTheSwitchComesBack)
{
    struct Look {
        bool meterShown = false;
        int viewWidth = 0;
        bool checked = false;
        // The window's picture where the meter stood at the start.
        QImage strip;
    };
    Look start, off, on;
    bool loggedOff = false, loggedOn = false;
    int meterWidth = 0, settingOff = -1, settingOn = -1;
    runEditor([&] {
        Component::PreviewEditComponent& preview = *Component::PreviewEditComponent::instance();
        Render::MoviePlayer& player = System::Singleton<Render::RenderService>::instance()->player;
        QWidget* window = preview.hostTarget()->window;
        meterWidth = preview.levelMeterWidth;
        const Window::Rect& meter = preview.levelMeter->controlRect;
        const QRect strip(meter.x, meter.y, meter.width, meter.height);
        auto look = [&](const char* screenshot) {
            Look seen{preview.levelMeter->shown, preview.view->controlRect.width, false, {}};
            withOpenMenu(Top::Display, [&](QMenu* menu) {
                seen.checked = findItem(menu, L"音量レベルメーターの表示")->isChecked();
            });
            const QImage picture = window->grab().toImage();
            ::Test::saveScreenshot(picture, screenshot);
            seen.strip = picture.copy(strip);
            return seen;
        };
        start = look("preview-with-level-meter");
        clickItem(Top::Display, L"音量レベルメーターの表示");
        off = look("preview-without-level-meter");
        settingOff = player.visibleLevelMeter;
        loggedOff = logged("set visible level meter enable=0");
        // Switched back on: the next test starts from the same preview.
        clickItem(Top::Display, L"音量レベルメーターの表示");
        on = look("preview-with-level-meter-again");
        settingOn = player.visibleLevelMeter;
        loggedOn = logged("set visible level meter enable=1");
    });
    ASSERT_GT(meterWidth, 0);
    EXPECT_TRUE(start.meterShown);
    EXPECT_TRUE(start.checked);
    EXPECT_FALSE(off.meterShown);
    EXPECT_FALSE(off.checked);
    EXPECT_EQ(settingOff, 0);
    EXPECT_TRUE(loggedOff);
    // The view takes the meter's strip.
    EXPECT_EQ(off.viewWidth, start.viewWidth + meterWidth);
    EXPECT_TRUE(on.meterShown);
    EXPECT_TRUE(on.checked);
    EXPECT_EQ(settingOn, 1);
    EXPECT_TRUE(loggedOn);
    EXPECT_EQ(on.viewWidth, start.viewWidth);
    // The meter's strip is painted over by the view, and back again.
    ASSERT_FALSE(start.strip.isNull());
    EXPECT_NE(off.strip, start.strip);
    EXPECT_EQ(on.strip, start.strip);
}

TEST(DisplayMenu, PlaybackItemsStartAndStopAndLeaveTheCursorWhereEachSays)
{
    constexpr int startFrame = 10;
    struct Run {
        bool started = false;
        bool advanced = false;
        bool stopped = false;
        int reached = -1;
        int cursor = -1;
    };
    Run plain, paused, filled;
    runEditor([&] {
        addObject(0, 0, 899, L"図形");
        Edit::Scene& s = scene();
        // Starts at the frame from the item, plays until the playback frame
        // moved on, and stops with `stopItem` (the same item, or its key).
        auto play = [&](const std::wstring& item, const std::function<void()>& stopItem) {
            Run run;
            edit().setCurrentFrame(startFrame);
            clickItem(Top::Display, item);
            run.started = s.playing;
            run.advanced = ::Test::waitUntil([&] { return s.playStartFrame > startFrame + 2; });
            run.reached = s.playStartFrame;
            stopItem();
            run.stopped = !s.playing;
            run.cursor = s.cursorFrame;
            return run;
        };
        plain = play(L"プレビュー再生・停止", [] { EXPECT_TRUE(pressShortcut(keySpace)); });
        paused = play(L"プレビュー再生・一時停止", [] { EXPECT_TRUE(pressShortcut(keySpace, Window::KeyCode::ctrl)); });
        filled = play(L"再生バッファの最大まで取得して再生",
                      [] { clickItem(Top::Display, L"再生バッファの最大まで取得して再生"); });
        edit().setCurrentFrame(0);
    });
    for (const Run* run : {&plain, &paused, &filled}) {
        EXPECT_TRUE(run->started);
        EXPECT_TRUE(run->advanced);
        EXPECT_TRUE(run->stopped);
    }
    // Stop goes back where playback began; pause stays where it was.
    EXPECT_EQ(plain.cursor, startFrame);
    EXPECT_EQ(filled.cursor, startFrame);
    EXPECT_GE(paused.cursor, paused.reached);
    EXPECT_GT(paused.cursor, startFrame);
}

} // namespace
