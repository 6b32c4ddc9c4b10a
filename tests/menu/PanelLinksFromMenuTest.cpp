// Menu items that act on panels: editing an object's text in the text
// window and zooming the preview, each through the menu bar and its key.
#include "EditorFixture.h"
#include "support/WidgetDriver.h"

#include "component/EffectTextSettingComponent.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemText.h"
#include "menu/bar/DisplayMenu.h"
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
        chooseAndRead(L"WindowSize");
        // From fitting, the step starts at the fitted zoom.
        fit = preview.view->getFitZoom();
        chooseAndRead(L"ズームイン");
    });
    const int fromFit = Menu::DisplayMenu::stepPreviewZoom(0, fit, Menu::DisplayMenu::zoomInFactor);
    EXPECT_EQ(zooms, (std::vector<int>{50, 100, 110, 99, 109, 98, 800, 4000, 0, fromFit}));
    EXPECT_GT(fit, 0);
}

} // namespace
