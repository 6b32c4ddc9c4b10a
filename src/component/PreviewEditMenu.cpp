// The preview panel's context menu, its commands and the files dropped on
// it.
#include "component/PreviewEditComponent.h"

#include "component/DroppedFiles.h"
#include "component/ObjectMenuItems.h"

#include "dialog/PreviewDialogs.h"
#include "dialog/SettingDialogs.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectEvent.h"
#include "event/EventService.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/gpu/Types.h"
#include "plugin/ModuleService.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"
#include "window/Menu.h"
#include "window/ToolTips.h"
#include "window/VirtualKey.h"
#include "window/WindowCanvas.h"

#include <QMenu>

namespace Component {

namespace {

// Image formats of a frame copied to the clipboard.
constexpr uint32_t FormatOpaque = Platform::Gpu::Format::B8G8R8X8_UNORM;
// Same channel order as the opaque format, but the fourth byte carries alpha here, where the X8
// format leaves it unused.
constexpr uint32_t FormatTransparent = Platform::Gpu::Format::B8G8R8A8_UNORM;
// What the user is told when the frame could not be copied; the reason
// follows.
constexpr const wchar_t* copyFailedText = L"フレームを描画できなかったため、画像をコピーしませんでした";

// Whether the object on a layer covers the frame.
bool occupied(const Edit::Scene& scene, int32_t layer, int32_t frame)
{
    // The bound is tested first because getLayer must not be reached with an index past the end. A
    // layer beyond layerCount therefore counts as free.
    return layer < scene.layerCount() && scene.getLayer(layer).getObjectAtFrame(frame) != nullptr;
}

} // namespace

// Stores the flag first, since layoutChildren decides from it whether the meter gets a place, and
// repaints last so that the new layout is what is drawn.
void PreviewEditComponent::setVisibleLevelMeter(bool visible)
{
    System::Log::info("Edit::EditCommand::setVisibleLevelMeter", "set visible level meter enable=%d", visible ? 1 : 0);
    render->player.visibleLevelMeter = visible ? 1 : 0;
    layoutChildren();
    procPaint();
}

// Flips the flag and brings the meter in line at once. Switched on, the level left from editing is
// dropped to the floor; switched off, the cursor frame is rendered again so that its sound can
// supply a level.
void PreviewEditComponent::toggleLevelMeterOnlyPlayback()
{
    // A reference, so the flip below writes the player's own setting; the value stays 0 or 1.
    int& onlyPlayback = render->player.levelMeterOnlyPlayback;
    onlyPlayback = onlyPlayback ? 0 : 1;
    if (onlyPlayback)
        resetLevelMeter();
    else
        requestRendering(editService_->currentScene()->cursorFrame);
}

// Gives null while the panel has no host window, so a caller must be ready for a dialog without an
// owner.
QWidget* PreviewEditComponent::dialogOwner() const
{
    return hostWindow ? hostWindow->window() : nullptr;
}

void PreviewEditComponent::editLevelMeter()
{
    Render::MoviePlayer& player = render->player;
    // The dialog works on copies, so a cancelled dialog leaves the player's thresholds as they
    // were.
    int red = player.levelMeterThresholdRed, yellow = player.levelMeterThresholdYellow;
    Dialog::LevelMeterDialog dialog;
    if (!dialog.open(red, yellow, dialogOwner()))
        return;
    player.levelMeterThresholdRed = red;
    player.levelMeterThresholdYellow = yellow;
    layoutChildren();
    procPaint();
}

// Unlike the other two dialogs, this one is handed no values and nothing is stored here. After OK
// the method only requests the cursor frame again, so that the preview is renewed with the new
// grid.
void PreviewEditComponent::editGrid()
{
    Dialog::GridDialog dialog(L"グリッドの設定");
    if (dialog.open())
        requestRendering(editService_->currentScene()->cursorFrame);
}

void PreviewEditComponent::editCameraGrid()
{
    Edit::ScenePtr scene = editService_->currentScene();
    float step = scene->gridStep, range = scene->gridRange;
    Dialog::GridCameraDialog dialog;
    if (!dialog.open(step, range, dialogOwner()))
        return;
    // Opened only after the dialog has closed with OK: a cancel neither marks the project modified
    // nor opens a section, and none is held while the user types. It lasts until the method
    // returns, so the writes to the scene below fall inside it.
    Edit::UpdateSection edit(editService_);
    edit.notifyObject = true;
    edit.markModified();
    scene->gridStep = step;
    scene->gridRange = range;
    // The new defaults of scenes made from now on.
    if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
        settings->gridStep = step;
        settings->gridRange = range;
    }
}

// Asks the video worker for the cursor frame and returns without waiting. The result comes back
// through one of two callbacks: the first turns the target into an image and posts it for the
// clipboard, the second posts an error. Neither captures `this`, so they do not depend on the
// panel still existing when they run.
void PreviewEditComponent::copyImage(bool withAlpha)
{
    if (!render)
        return;
    // Fetched once here and captured by value, so the callbacks use this pointer and need no
    // member of the panel.
    Event::EventService* events = eventService();
    const uint32_t format = withAlpha ? FormatTransparent : FormatOpaque;
    // Tells the user that nothing was copied, and why: a frame drawn only in
    // part is not copied, as it would pass for the frame.
    const auto refuse = [events](const std::string& reason) {
        if (!events)
            return;
        Event::EventCommand command;
        command.type = Event::EventCommandType::ShowError;
        command.text = Translate::translateTableText(Translate::TranslateMap::Message, copyFailedText);
        // The reason goes under the translated sentence, after a blank line, and is not translated
        // itself. An empty reason leaves the sentence alone.
        if (!reason.empty())
            command.text += L"\n\n" + System::fromUtf8(reason);
        events->postCommand(std::move(command));
    };
    // The callbacks run on the render threads while the edit lock is held:
    // they post and never wait for the main thread.
    render->video.requestRenderingFrame(
        Render::RenderTaskType::OneShot, editService_->currentScene()->cursorFrame,
        [events, format, withAlpha, refuse](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
            // The pixels are copied out inside the callback, so the posted command carries its own
            // image and not the render target.
            std::shared_ptr<Media::ImageBuffer> image = target.createImageBuffer(format, withAlpha);
            if (!image) {
                refuse("the frame could not be read back from the GPU.");
                return;
            }
            if (!events)
                return;
            Event::EventCommand command;
            command.type = Event::EventCommandType::SetClipboardImage;
            // The shared pointer moves into the command, which keeps the image alive until the
            // main thread has dealt with it.
            command.payload = std::move(image);
            events->postCommand(std::move(command));
        },
        Render::RenderVideoWorker::Delivery::WholeOnly,
        [refuse](int32_t, const std::string& reason) { refuse(reason); });
}

// Fills the menu from the state at this moment: the selection chooses the upper items, and the
// check marks and enabled states are fixed now. The commands run later, after this method has
// returned, so they capture `this` and values, not its locals.
void PreviewEditComponent::buildMenu(Window::PopupMenu& menu, Anchor::AnchorItem* pressed)
{
    // Serves only the can... queries below. It dies with this method, which is why each item's
    // command builds an EditCommand of its own.
    Edit::EditCommand command(*editService_);
    const Edit::Scene& scene = *editService_->currentScene();
    const bool selection = !scene.selection.empty();
    // Captured by value in the section commands, so they act on the frame for which their enabled
    // state was worked out.
    const int32_t frame = scene.cursorFrame;
    auto checked = [](const Window::MenuItem& item, bool on) {
        // An item may have no action behind it; it then stays without a check mark.
        if (QAction* action = item.action()) {
            action->setCheckable(true);
            action->setChecked(on);
        }
    };
    if (!selection) {
        menu.insertItem(L"貼り付け", [this] { Edit::EditCommand(*editService_).pasteObject(); })
            .setEnabled(!editService_->objectClipboard.empty());
    } else {
        addClipboardMenuItems(menu, *editService_);
    }
    menu.insertSeparator();
    if (selection) {
        // With a selection the targets are the selected objects.
        menu.insertItem(L"中間点を追加", [this, frame] { Edit::EditCommand(*editService_).createSection(frame); })
            .setEnabled(command.canCreateSection(frame));
        menu.insertItem(L"中間点を削除", [this, frame] { Edit::EditCommand(*editService_).deleteSection(frame); })
            .setEnabled(command.canDeleteSection(frame));
        menu.insertSeparator();
        addGroupMenuItems(menu, *editService_);
        menu.insertSeparator();
    }
    menu.insertItem(L"クリップボードにイメージをコピー", [this] { copyImage(false); });
    menu.insertItem(L"クリップボードにイメージをコピー(背景透過)", [this] { copyImage(true); });
    menu.insertSeparator();
    Render::RenderVideoWorker& video = render->video;
    // The check mark shows the value at build time, while the command reads the flag again when it
    // is chosen and passes on the opposite.
    checked(menu.insertItem(L"グリッド(XY軸)の表示",
                            [this] { Edit::EditCommand(*editService_).setGridXY(!render->video.gridXY); }),
            video.gridXY != 0);
    checked(menu.insertItem(L"グリッド(カメラ制御)の表示",
                            [this] { Edit::EditCommand(*editService_).setCameraGrid(!render->video.cameraGrid); }),
            video.cameraGrid != 0);
    checked(menu.insertItem(L"編集視点(カメラ制御)表示",
                            [this] {
                                Edit::EditCommand(*editService_).setCameraFreeView(!render->video.cameraFreeView);
                            }),
            video.cameraFreeView != 0);
    checked(menu.insertItem(L"クリッピングオブジェクトの視覚化",
                            [this] {
                                Edit::EditCommand(*editService_)
                                    .setVisibleClippingObjectView(!render->video.visibleClippingObject);
                            }),
            video.visibleClippingObject != 0);
    checked(menu.insertItem(L"音量レベルメーターの表示",
                            [this] { setVisibleLevelMeter(!render->player.visibleLevelMeter); }),
            render->player.visibleLevelMeter != 0);
    menu.insertSeparator();
    view->addZoomMenuItems(Window::BaseMenu(menu, L"拡大表示"));
    menu.insertSeparator();
    Window::BaseMenu options(menu, L"オプション");
    Edit::EditSettings& s = editService_->settings;
    options.insertItem(L"グリッド(XY軸)の設定", [this] { editGrid(); });
    options.insertItem(L"グリッド(カメラ制御)の設定", [this] { editCameraGrid(); });
    options.insertItem(L"音量レベルメーターの設定", [this] { editLevelMeter(); });
    options.insertSeparator();
    checked(options.insertItem(L"再生中のみ音量レベルメーターを反映", [this] { toggleLevelMeterOnlyPlayback(); }),
            render->player.levelMeterOnlyPlayback != 0);
    // Adds an item that flips one integer setting between 0 and 1. `rerender` is true for the
    // settings that need the cursor frame requested again to show their effect; the others are
    // just stored.
    auto toggle = [&](const wchar_t* text, int& setting, bool rerender) {
        checked(options.insertItem(text,
                                   [this, &setting, rerender] {
                                       // The captured reference is bound to the field in the edit
                                       // settings, not to the parameter of `toggle`, so it is
                                       // still valid when the item is chosen.
                                       setting = setting ? 0 : 1;
                                       if (rerender)
                                           requestRendering(editService_->currentScene()->cursorFrame);
                                   }),
                setting != 0);
    };
    toggle(L"シングルクリックでオブジェクトをフォーカス(プレビュー)", s.singleClickFocusAnchorObject, false);
    toggle(L"クリック時にオブジェクトのグループを選択(プレビュー)", s.clickAnchorObjectSelectGroup, false);
    toggle(L"オブジェクトのスナップ(プレビュー)", s.anchorObjectMoveSnap, false);
    toggle(L"マウスホバー時に対象以外のアンカーを非表示", s.mouseHoverHideOtherAnchor, false);
    toggle(L"オブジェクトの移動軌跡に点を表示", s.displayObjectMovePoint, true);
    toggle(L"区間のアンカー表示をオブジェクトの中心位置にする", s.displayObjectCenterAnchor, true);
    (void)pressed;
    buildContextMenu(*menu.menu());
}

// The selection is settled before the menu is built, because buildMenu picks its items by whether
// anything is selected.
void PreviewEditComponent::procContextMenu(int32_t x, int32_t y)
{
    PreviewVideoControl& image = view->imageControl;
    // The handle under the point: its object joins the selection first.
    const int32_t ix = x + clientRect.x - image.visibleRect.x;
    // Moves the point from the panel's client area to the image control's own origin. With
    // clientRect.y 30 and visibleRect.y 50, a y of 100 becomes 80.
    const int32_t iy = y + clientRect.y - image.visibleRect.y;
    Anchor::AnchorItem* item = image.hitTest(ix, iy);
    Edit::ObjectPtr object;
    // With Ctrl held the selection is left as it is, and the menu opens for it whatever handle
    // lies under the point.
    if (item && !Window::VirtualKey::isKeyDown(Window::VirtualKey::Control)) {
        if (item->targetId == Anchor::TargetPosition) {
            object = item->object;
        } else if (item->targetId < Anchor::TargetPosition) {
            // A handle with a lower id than the position handle does not select by itself: the
            // position handle of the same object and effect must be among the candidates. If none
            // is found, the selection stays unchanged.
            for (Anchor::AnchorItem* c : image.candidates)
                if (c->targetId == Anchor::TargetPosition && c->object == item->object && c->effect == item->effect) {
                    object = c->object;
                    break;
                }
        }
    }
    if (object)
        editService_->selectObject(&image, object, editService_->settings.clickAnchorObjectSelectGroup != 0);
    Window::PopupMenu menu;
    buildMenu(menu, item);
    menu.show();
}

// Names what dropFiles would do with these files, without doing it. An empty text means the drop
// is refused, so the tests must stay in the same order as those in dropFiles, or the label would
// promise a different action.
std::wstring PreviewEditComponent::dropAction(const std::vector<std::wstring>& files) const
{
    if (files.empty())
        return {};
    if (files.size() == 1 && System::FileName::getExtension(files[0]) == L"pll2")
        return L"言語ファイルを設定";
    if (Plugin::ModuleService::isInstallFileList(files))
        return L"プラグイン・スクリプトのインストール";
    // From here on the first file alone decides, whatever the others are.
    if (System::FileName::getExtension(files[0]) == L"plp2")
        return L"プロジェクトを開く";
    if (isObjectSourceFile(files[0]))
        return L"レイヤーに追加";
    return {};
}

bool PreviewEditComponent::procDragOver(int32_t, int32_t, Window::DropRecord* record)
{
    const std::wstring text = record ? dropAction(record->files) : std::wstring();
    if (text.empty())
        return false;
    Window::ToolTips::showAtCursor(text, 0);
    return true;
}

void PreviewEditComponent::procDragLeave()
{
    Window::ToolTips::hide();
}

bool PreviewEditComponent::procDrop(int32_t, int32_t, Window::DropRecord* record)
{
    // Hidden before the files are handled, so the label does not stay up while a project loads or
    // plugins are installed.
    Window::ToolTips::hide();
    return record && dropFiles(record->files);
}

// The first matching kind wins: one language file, a list to install, a project, and last files to
// place as objects. Two language files dropped together miss the first test and go on to the later
// ones.
bool PreviewEditComponent::dropFiles(const std::vector<std::wstring>& files)
{
    if (files.empty())
        return false;
    if (files.size() == 1 && System::FileName::getExtension(files[0]) == L"pll2") {
        if (auto* translate = System::Singleton<Translate::TranslateService>::instance())
            translate->registerLanguageFile(files[0]);
        return true;
    }
    if (Plugin::ModuleService::isInstallFileList(files)) {
        if (auto* modules = Plugin::ModuleService::instance())
            modules->installDroppedFiles(files);
        return true;
    }
    if (System::FileName::getExtension(files[0]) == L"plp2")
        return editService_->loadProject(files[0], true, true, false);

    adjustSceneToDroppedFile(*editService_, files);
    // The first layer from the current one that is free at the current frame.
    const Edit::Scene& scene = *editService_->currentScene();
    // Read after the scene has been adjusted to the files, so the cursor position is the one that
    // holds when they are placed.
    const int32_t frame = scene.cursorFrame;
    int32_t layer = scene.cursorLayer;
    // Stops at the latest one layer above the highest. With the cursor on layer 2, highestLayer 4
    // and layers 2 to 4 covered at this frame, the files go to layer 5. Only this one frame is
    // tested, not the length of what will be placed.
    while (layer <= scene.highestLayer && occupied(scene, layer, frame))
        ++layer;
    return placeDroppedFiles(*editService_, files, layer, frame);
}

} // namespace Component
