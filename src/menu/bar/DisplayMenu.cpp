/*
 * Fills the menu that shows windows, zooms the preview and the timeline, switches grids and
 * meters, and starts or stops playback. buildMenu() reads the window registry and the zoom list
 * while it runs, so a window registered later gets no item from that run. The items keep window
 * names, numbers and member pointers rather than window or panel pointers; their actions and check
 * marks look the target up when called. A missing panel, service or scene thus makes an action do
 * nothing and leaves a check mark off. The render service differs: its pointer is copied into the
 * switches while the menu is built.
 */
#include "menu/bar/DisplayMenu.h"

#include "component/EditComponent.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "edit/EditCommand.h"
#include "edit/FrameZoom.h"
#include "edit/Scene.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "window/Shortcut.h"
#include "window/VirtualKey.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace Menu {

namespace {

namespace Key {
constexpr int ctrl = Window::KeyCode::ctrl;
constexpr int shift = Window::KeyCode::shift;
constexpr int add = 0x6B;      // numeric keypad +
constexpr int subtract = 0x6D; // numeric keypad -
constexpr int oem7 = 0xDE;
constexpr int oem5 = 0xDC;
constexpr int ctrlOem7 = ctrl | oem7;
constexpr int ctrlOem5 = ctrl | oem5;
constexpr int space = Window::VirtualKey::Space;
constexpr int ctrlSpace = ctrl | space;
constexpr int ctrlShiftSpace = ctrl | shift | space;
} // namespace Key

// The fit zoom item's name in keyboard.ini files of earlier versions.
constexpr const wchar_t* formerFitZoomName = L"WindowSize";

// Looks the window up by name on each call, so menu items need not hold a pointer that could
// outlive the window. The result is null without a window service, for an unknown name, and for a
// registry entry that has no client.
Window::WindowClient* findClient(const std::wstring& name)
{
    Window::WindowService* service = Window::WindowService::instance();
    if (!service)
        return nullptr;
    auto found = service->registry.find(name);
    return found == service->registry.end() ? nullptr : found->second.client;
}

void stepTimelineZoom(int delta)
{
    auto* timeline = Component::EditComponent::instance();
    Edit::EditService* edit = Edit::EditService::instance();
    if (!timeline || !edit || !edit->currentScene())
        return;
    // The step starts from the zoom stored in the scene, which is why a current scene is required
    // as well as the timeline panel.
    const Edit::Scene& scene = *edit->currentScene();
    timeline->setFrameZoom(Edit::FrameZoom::step(scene.zoom, delta), scene.cursorFrame, false);
}

void repaintTimeline()
{
    if (auto* timeline = Component::EditComponent::instance())
        timeline->repaintParts(true, false, false, false, -1);
}

} // namespace

void DisplayMenu::setPreviewZoom(int zoom)
{
    if (auto* preview = Component::PreviewEditComponent::instance())
        preview->view->setZoom(zoom);
}

void DisplayMenu::stepPreview(float factor)
{
    if (auto* preview = Component::PreviewEditComponent::instance())
        preview->view->setZoom(stepPreviewZoom(preview->displayZoom, preview->view->getFitZoom(), factor));
}

int DisplayMenu::stepPreviewZoom(int zoom, int fitZoom, float factor)
{
    // Zoom 0 means "fit" and would stay 0 under multiplication, so the fitted zoom is taken as the
    // base: 0 with a fitted zoom of 50 and the factor 1.1 gives 55.
    const float base = static_cast<float>(zoom == 0 ? fitZoom : zoom);
    const long stepped = std::lround(base * factor);
    // At the limits a step has no effect: 10 times 0.9 is 9 and returns to 10, and 4000 times 1.1
    // is 4400 and returns to 4000.
    return static_cast<int>(std::clamp<long>(stepped, minimumPreviewZoom, maximumPreviewZoom));
}

std::vector<int> DisplayMenu::previewZoomList(const std::string& text)
{
    std::vector<int> zooms;
    std::stringstream stream(text);
    std::string part;
    // Empty text yields no parts and so an empty list. The text "0,25,abc,5000" gives 0 and 25:
    // "abc" holds no number and 5000 lies above the maximum.
    while (std::getline(stream, part, ',')) {
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        // strtol leaves end at the start of the part when it finds no digits. It also stops at the
        // first character after a number, so "100%" counts as 100. Zero passes because it stands
        // for the fitted zoom.
        if (end == part.c_str() || value < 0 || value > maximumPreviewZoom)
            continue;
        zooms.push_back(static_cast<int>(value));
    }
    return zooms;
}

void DisplayMenu::toggleWindow(const std::wstring& name)
{
    if (Window::WindowClient* client = findClient(name))
        client->toggleVisible();
}

void DisplayMenu::togglePlayback(bool keepReached, bool fillFirst)
{
    if (!render || !editService_ || !editService_->currentScene())
        return;
    // The scene's playing flag decides between the two calls. stop() takes the opposite of
    // keepReached, and fillFirst matters only when playback starts.
    if (editService_->currentScene()->playing)
        render->player.stop(!keepReached);
    else
        render->player.play(fillFirst);
}

void DisplayMenu::buildMenu()
{
    const Window::BaseMenu& root = menu();
    Window::WindowService* service = Window::WindowService::instance();

    // The windows in the order of their first registration; explorers go to
    // their own submenu.
    std::vector<std::pair<int32_t, std::wstring>> windows;
    // Entries without a client are left out here, which lets the loops below use the result of
    // findClient() without a null test.
    if (service)
        for (const auto& [name, reference] : service->registry)
            if (reference.client)
                windows.emplace_back(reference.order, name);
    // Pairs compare by their first member and then by the second, so windows of equal order are
    // sorted by name.
    std::sort(windows.begin(), windows.end());
    std::vector<std::wstring> explorers;
    // The returned condition owns a copy of the name, since it lives on after this loop, and finds
    // the client afresh on each call. A window that has gone reads as not shown.
    auto isShown = [](const std::wstring& name) {
        return [name] {
            Window::WindowClient* client = findClient(name);
            return client && !client->isHidden();
        };
    };
    for (const auto& [order, name] : windows) {
        Window::WindowClient* client = findClient(name);
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // "Window.explorer" and "Window.explorer2" both go to the submenu.
        if (client->section.name().rfind(explorerSectionPrefix, 0) == 0) {
            explorers.push_back(name);
            continue;
        }
        // The name is copied into the closure under a name of its own, because the loop's binding
        // refers into the local windows vector, which is gone when buildMenu() returns.
        addShortcutItem(root, client->title, 0, [windowName = name] { toggleWindow(windowName); })
            .setCheckedCondition(isShown(name));
    }
    const Window::BaseMenu explorerMenu(root, L"メディアエクスプローラー");
    for (const std::wstring& name : explorers) {
        Window::MenuItem item = addShortcutItem(explorerMenu, findClient(name)->title, 0, [name] { toggleWindow(name); });
        item.setCheckedCondition(isShown(name));
        // The title is read from the client on each call, so the item can follow a changed title;
        // the registered name stands in once the client is gone.
        item.setTextCondition([name] {
            Window::WindowClient* client = findClient(name);
            return client ? client->title : name;
        });
    }
    root.insertSeparator();

    const Window::BaseMenu preview(root, L"プレビュー編集の拡大表示");
    // Without the settings service the text stays empty, and the submenu holds only the two step
    // items.
    std::string zoomText;
    if (auto* settings = System::Singleton<Setting::SettingService>::instance())
        zoomText = settings->config.value("PreviewZoom").text;
    for (int zoom : previewZoomList(zoomText)) {
        if (zoom != 0) {
            addShortcutItem(preview, std::to_wstring(zoom) + L"%", 0, [zoom] { setPreviewZoom(zoom); });
            continue;
        }
        // This item is made without a shortcut so that the saved key can first be moved to the
        // present name; setShortcut() must stay after the rename.
        const Window::MenuItem item = addItem(preview, Component::fitZoomText, [zoom] { setPreviewZoom(zoom); });
        // The item was named in English once: a key saved under that name
        // stays with it.
        const std::wstring name = item.getShortcutName();
        // The part up to and including the last colon is kept and only the item's own name is
        // replaced. Without a colon, rfind gives npos, npos + 1 wraps to 0 and the prefix is
        // empty.
        if (auto* shortcuts = Window::ShortcutManager::instance())
            shortcuts->renameSavedCode(name.substr(0, name.rfind(L':') + 1) + formerFitZoomName, name);
        item.setShortcut(0);
    }
    preview.insertSeparator();
    // The two factors do not cancel out: from 100 percent, a step in gives 110 and a step out from
    // there gives 99.
    addShortcutItem(preview, L"ズームイン", Key::add, [] { stepPreview(zoomInFactor); });
    addShortcutItem(preview, L"ズームアウト", Key::subtract, [] { stepPreview(zoomOutFactor); });

    const Window::BaseMenu layer(root, L"レイヤー編集の拡大表示");
    addShortcutItem(layer, L"ズームイン(レイヤー)", Key::oem7, [] { stepTimelineZoom(1); });
    addShortcutItem(layer, L"ズームアウト(レイヤー)", Key::oem5, [] { stepTimelineZoom(-1); });
    layer.insertSeparator();
    addShortcutItem(layer, L"レイヤーの縦幅を大きく", Key::ctrlOem7, [] {
        if (auto* timeline = Component::EditComponent::instance())
            timeline->stepLayerHeight(1);
    });
    addShortcutItem(layer, L"レイヤーの縦幅を小さく", Key::ctrlOem5, [] {
        if (auto* timeline = Component::EditComponent::instance())
            timeline->stepLayerHeight(-1);
    });
    root.insertSeparator();

    // Builds a check condition for an integer flag of the timeline panel. The closure keeps only
    // the member pointer and reads the flag from the panel that exists when it is called.
    auto timelineFlag = [](int32_t Component::EditComponent::*flag) {
        return [flag] {
            auto* timeline = Component::EditComponent::instance();
            return timeline && timeline->*flag != 0;
        };
    };
    // The closure keeps the two text pointers without copying the characters, so place and format
    // must be string literals or live as long as the menu item. The format must take one integer.
    auto toggleTimelineFlag = [](int32_t Component::EditComponent::*flag, const char* place, const char* format) {
        return [flag, place, format] {
            auto* timeline = Component::EditComponent::instance();
            if (!timeline)
                return;
            // The flag is changed first, so the log entry and the repaint both see the new state.
            timeline->*flag = timeline->*flag ? 0 : 1;
            System::Log::info(place, format, timeline->*flag);
            repaintTimeline();
        };
    };
    addShortcutItem(root, L"グリッド(BPM)の表示", 0,
                    toggleTimelineFlag(&Component::EditComponent::tempoGrid, "Edit::EditCommand::setTempoGrid",
                                       "set tempo grid enable=%d"))
        .setCheckedCondition(timelineFlag(&Component::EditComponent::tempoGrid));
    // Ties an item's text to the flag that shows its state and to the command that changes it, so
    // that four switches can share one piece of code.
    struct VideoSwitch {
        const wchar_t* text;
        int Render::RenderVideoWorker::*flag;
        void (Edit::EditCommand::*command)(bool);
    };
    const VideoSwitch gridXY{L"グリッド(XY軸)の表示", &Render::RenderVideoWorker::gridXY, &Edit::EditCommand::setGridXY};
    const VideoSwitch cameraGrid{L"グリッド(カメラ制御)の表示", &Render::RenderVideoWorker::cameraGrid,
                                 &Edit::EditCommand::setCameraGrid};
    const VideoSwitch freeView{L"編集視点(カメラ制御)表示", &Render::RenderVideoWorker::cameraFreeView,
                               &Edit::EditCommand::setCameraFreeView};
    const VideoSwitch clipping{L"クリッピングオブジェクトの視覚化", &Render::RenderVideoWorker::visibleClippingObject,
                               &Edit::EditCommand::setVisibleClippingObjectView};
    // This lambda refers to the local root and is used only inside buildMenu(). The closures it
    // hands to the item outlive the call, so they copy the service pointer and the entry.
    auto addVideoSwitch = [this, &root](const VideoSwitch& entry) {
        Render::RenderService* renderService = render;
        addShortcutItem(root, entry.text, 0, [renderService, entry] {
            Edit::EditService* edit = Edit::EditService::instance();
            if (!edit || !renderService)
                return;
            // The command receives the wanted state, the opposite of the flag at this moment: 0
            // passes true, and another value passes false.
            Edit::EditCommand commands(*edit);
            (commands.*entry.command)(renderService->video.*entry.flag == 0);
        }).setCheckedCondition([renderService, entry] { return renderService && renderService->video.*entry.flag != 0; });
    };
    addVideoSwitch(gridXY);
    addVideoSwitch(cameraGrid);
    addShortcutItem(root, L"音声波形の表示", 0,
                    toggleTimelineFlag(&Component::EditComponent::displayWaveform, "Edit::EditCommand::setWaveform",
                                       "set waveform enable=%d"))
        .setCheckedCondition(timelineFlag(&Component::EditComponent::displayWaveform));
    addVideoSwitch(freeView);
    addVideoSwitch(clipping);
    Render::RenderService* renderService = render;
    addShortcutItem(root, L"音量レベルメーターの表示", 0, [renderService] {
        if (!renderService)
            return;
        const bool visible = renderService->player.visibleLevelMeter == 0;
        // The preview logs the switch and lays itself out again for it.
        if (auto* preview = Component::PreviewEditComponent::instance()) {
            // The panel takes over the whole switch, so returning here keeps it from being set and
            // logged a second time below.
            preview->setVisibleLevelMeter(visible);
            return;
        }
        renderService->player.visibleLevelMeter = visible ? 1 : 0;
        System::Log::info("Edit::EditCommand::setVisibleLevelMeter", "set visible level meter enable=%d",
                          visible ? 1 : 0);
    }).setCheckedCondition([renderService] { return renderService && renderService->player.visibleLevelMeter != 0; });
    root.insertSeparator();

    const Window::BaseMenu play(root, L"プレビュー再生");
    // The three playback items capture this menu object, which must therefore live as long as its
    // items. They differ only in the two arguments.
    addShortcutItem(play, L"プレビュー再生・停止", Key::space, [this] { togglePlayback(false, false); });
    addShortcutItem(play, L"プレビュー再生・一時停止", Key::ctrlSpace, [this] { togglePlayback(true, false); });
    addShortcutItem(play, L"再生バッファの最大まで取得して再生", Key::ctrlShiftSpace,
                    [this] { togglePlayback(false, true); });
}

} // namespace Menu
