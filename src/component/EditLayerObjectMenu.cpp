// The context menu of the timeline's object area: creating, pasting and
// cutting on empty space; editing the selected objects otherwise.
#include "component/EditComponent.h"
#include "component/EditLayerHeaderControl.h"
#include "component/EditLayerObjectControl.h"
#include "component/EffectPopupMenus.h"
#include "edit/EditCommand.h"
#include "edit/Group.h"
#include "edit/UpdateSection.h"
#include "plugin/CommonPluginService.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/VirtualKey.h"

#include <QAction>
#include <QMenu>

namespace Component {

namespace {

std::wstring menuText(const wchar_t* text)
{
    return Window::translate(Translate::TranslateMap::Menu, text);
}

// Greys or restores a submenu through the action that stands for it in its parent menu. A submenu
// without an underlying menu is left alone.
void greySubmenu(const Window::BaseMenu& submenu, bool enabled)
{
    if (submenu.menu())
        submenu.menu()->menuAction()->setEnabled(enabled);
}

using PluginEntries = std::vector<Plugin::CommonPluginService::MenuEntry>;

// The general plug-ins' entries of one kind as the submenu "プラグイン", in
// registration order; none without entries. Each runs its plug-in in one
// edit section, which sees the layer and the selection the click set.
void addPluginMenu(const Window::BaseMenu& menu, const PluginEntries& (Plugin::CommonPluginService::*entries)() const)
{
    auto* plugins = System::Singleton<Plugin::CommonPluginService>::instance();
    if (!plugins || (plugins->*entries)().empty())
        return;
    const Window::BaseMenu submenu(menu, L"プラグイン");
    for (const Plugin::CommonPluginService::MenuEntry& entry : (plugins->*entries)()) {
        // The function pointer is copied out of the entry, so the click handler holds neither the
        // loop's reference nor the service; it looks the service up again when it runs.
        void (*func)(EDIT_SECTION*) = entry.func;
        submenu.insertItem(entry.name ? entry.name : L"", [func] {
            if (auto* service = System::Singleton<Plugin::CommonPluginService>::instance())
                service->callEditSection(func);
        });
    }
}

} // namespace

// Handles a right click in this order: pick the object, update the selection or the current layer,
// then build the menu from the resulting selection. Holding Control ignores the object under the
// pointer, so the click does not select it and the menu gets a null object.
void EditLayerObjectControl::procContextMenu(int32_t x, int32_t y)
{
    Edit::Scene& scene = *editService_->currentScene();
    Window::ToolTips::hide();
    const bool control = Window::VirtualKey::isKeyDown(Window::VirtualKey::Control);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires: with no layers the bound is max(-1, 0) = 0.
    const int32_t layer = std::clamp(layerAt(y), 0, std::max(scene.layerCount() - 1, 0));
    const Edit::ObjectPtr object = control ? nullptr : objectAt(x, y);
    int32_t section = -1;
    if (object) {
        // The selection must change before the menu is chosen below, because that choice and the
        // enabled states read scene.selection.
        editService_->selectObject(this, object, editService_->settings.clickLayerObjectSelectGroup != 0);
        section = sectionAt(*object, x);
    } else if (editService_->setCurrentLayer(layer)) {
        // Reached only when setCurrentLayer reports true. The header and the object area are
        // repainted in one paint group, since the current layer concerns both.
        PaintGroup group(*this);
        panel.header->procPaint();
        procPaint();
    }
    const int32_t frame = snapFrame(frameAt(x));
    // Splitting and adding a section point use either the cursor frame or the snapped click
    // position, by setting. Pasting keeps using the click position.
    const int32_t splitFrame = editService_->settings.addSectionSplitByCursorFrame ? scene.cursorFrame : frame;
    drawGuideLine(frame);
    Window::PopupMenu menu;
    // The selection decides, not the object that was hit. If a selection remains after a click on
    // empty space, the object menu appears with a null object and section -1.
    if (scene.selection.empty())
        buildEmptyMenu(menu, layer, frame, control);
    else
        buildObjectMenu(menu, object, section, layer, frame, splitFrame);
    // The guide line drawn above is temporary; the callback puts the saved image back.
    menu.show([this] { restoreSavedImage(); });
}

// Adds the objects the predicate accepts to the present selection, which is not cleared first.
void EditLayerObjectControl::selectAllMatching(const std::function<bool(const Edit::Object&)>& predicate)
{
    Edit::Scene& scene = *editService_->currentScene();
    // The highest layer is limited to the rows that exist: highestLayer 7 with 5 layers gives 4.
    // With no layers the result is at most -1 and the loop does not run.
    const int32_t top = std::min(scene.highestLayer, scene.layerCount() - 1);
    for (int32_t layer = 0; layer <= top; ++layer) {
        const Edit::LayerObjectList& slot = scene.getLayer(layer);
        // Objects on a locked layer are not picked up.
        if (slot.layer->lock)
            continue;
        // An object counts only in the list of the layer it names itself, and one already selected
        // is not added twice.
        for (const Edit::ObjectPtr& object : slot.objects)
            if (object->layer == layer && !object->selected && predicate(*object))
                editService_->addSelectObject(object, false);
    }
    // Objects selected earlier count here too, so the steps below run even if the predicate
    // matched nothing new.
    if (scene.selection.empty())
        return;
    // The commands that lead here are enabled only while Control was held for the click, so the
    // release of that key is watched from now on.
    if (Edit::KeyWatchLink* watch = editService_->keyWatchLink())
        watch->setKeyReleaseWatcher(this, Edit::KeyWatchLink::keyControl);
    editService_->notifySelection();
}

// Builds the menu for a click with nothing selected. Layer and frame are captured by value, so the
// items act on the clicked spot wherever the pointer is later; control affects only the selection
// submenu.
void EditLayerObjectControl::buildEmptyMenu(Window::BaseMenu& menu, int32_t layer, int32_t frame, bool control)
{
    Edit::Scene& scene = *editService_->currentScene();
    // Capturing this reference with [&edit] binds to the service itself, not to the local name, so
    // the handlers stay valid after this function has returned.
    Edit::EditService& edit = *editService_;
    createObjectMenu(Window::BaseMenu(menu, L"メディアオブジェクトを追加"), layer, frame, ObjectMenuMedia);
    createObjectMenu(Window::BaseMenu(menu, L"フィルタオブジェクトを追加"), layer, frame, ObjectMenuFilterObject);
    menu.insertSeparator();
    createObjectMenu(Window::BaseMenu(menu, L"フィルタ効果を追加"), layer, frame, ObjectMenuFilter);
    menu.insertSeparator();
    menu.insertItem(menuText(L"貼り付け"), [&edit, layer, frame] { Edit::EditCommand(edit).pasteObject(layer, frame); })
        .setEnabled(!edit.objectClipboard.empty());
    menu.insertItem(menuText(L"空のフレームを挿入"), [&edit, frame] { Edit::EditCommand(edit).insertNullFrame(frame); });
    menu.insertSeparator();
    // Both ends must be set. Frame 0 is a valid end, so a range from 0 to 0 counts, while a
    // negative value on either side means no range.
    const bool range = scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0;
    menu.insertItem(menuText(L"選択範囲を切り取り"), [&edit] { Edit::EditCommand(edit).cutSelectRange(false); })
        .setEnabled(range);
    // Differs from the item above only in the argument: true also closes the gap the cut leaves.
    menu.insertItem(menuText(L"選択範囲を切り取りして詰める"), [&edit] { Edit::EditCommand(edit).cutSelectRange(true); })
        .setEnabled(range);
    menu.insertSeparator();
    {
        Window::BaseMenu select(menu, L"オブジェクト選択");
        select.insertItem(menuText(L"全てのオブジェクトを選択"),
                          [this] { selectAllMatching([](const Edit::Object&) { return true; }); });
        select.insertItem(menuText(L"現在のフレーム以降に開始するオブジェクトを選択"), [this] {
            // The cursor is read when the item runs. With the cursor at 100 an object starting at
            // 100 is taken, but one covering 99 to 150 is not.
            const int32_t cursor = editService_->currentScene()->cursorFrame;
            selectAllMatching([cursor](const Edit::Object& o) { return o.start >= cursor; });
        });
        select.insertItem(menuText(L"現在のフレーム以前に終了するオブジェクトを選択"), [this] {
            const int32_t cursor = editService_->currentScene()->cursorFrame;
            // The end is inclusive as well: with the cursor at 100 an object ending at 100 is
            // taken, one ending at 101 is not.
            selectAllMatching([cursor](const Edit::Object& o) { return o.end <= cursor; });
        });
        // The submenu stays visible but greyed unless Control was held for the click.
        greySubmenu(select, control);
    }
    addPluginMenu(menu, &Plugin::CommonPluginService::layerMenus);
    menu.insertSeparator();
    panel.buildOptionMenu(menu);
}

// Builds the menu for a non-empty selection. Most commands take their targets from the scene,
// while renaming and the section point items work on the clicked object, which may be null and
// then greys them.
void EditLayerObjectControl::buildObjectMenu(Window::BaseMenu& menu, const Edit::ObjectPtr& object, int32_t section,
                                             int32_t layer, int32_t frame, int32_t splitFrame)
{
    Edit::Scene& scene = *editService_->currentScene();
    Edit::EditService& edit = *editService_;
    // A focus object with a negative layer is treated as if there were none.
    const bool liveFocus = scene.focusObject && scene.focusObject->layer >= 0;
    const bool targets = !scene.selection.empty() || liveFocus;
    auto item = [&menu](const wchar_t* text, bool enabled, std::function<void()> action) {
        menu.insertItem(menuText(text), std::move(action)).setEnabled(enabled);
    };
    item(L"切り取り", targets, [&edit] { Edit::EditCommand(edit).cutObject(false); });
    item(L"コピー", targets, [&edit] { Edit::EditCommand(edit).copyObject(); });
    item(L"貼り付け", !edit.objectClipboard.empty(),
         [&edit, layer, frame] { Edit::EditCommand(edit).pasteObject(layer, frame); });
    item(L"削除", targets, [&edit] { Edit::EditCommand(edit).deleteObject(); });
    item(L"複製", targets, [&edit] { Edit::EditCommand(edit).duplicateObject(); });
    // One selected object that can be split is enough. The split frame must lie after the start
    // and no later than the end: an object from 10 to 20 accepts 11 to 20, while 10 would leave
    // nothing on its left.
    bool splittable = false;
    if (!scene.selection.empty()) {
        for (const Edit::ObjectPtr& o : scene.selection.objects)
            splittable = splittable || (o->start < splitFrame && splitFrame <= o->end);
    } else if (liveFocus) {
        splittable = scene.focusObject->start < splitFrame && splitFrame <= scene.focusObject->end;
    }
    item(L"分割", splittable, [&edit, splitFrame] { Edit::EditCommand(edit).splitObject(splitFrame); });
    menu.insertSeparator();
    item(L"左側に詰める", targets, [&edit] { Edit::EditCommand(edit).removeObjectLeftGap(); });
    item(L"切り取りして詰める", targets, [&edit] { Edit::EditCommand(edit).cutObject(true); });
    item(L"切り出し", targets && scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0,
         [&edit] { Edit::EditCommand(edit).trimObject(); });
    item(L"長さを変更", targets, [&edit] { Edit::EditCommand(edit).changeObjectLength(); });
    menu.insertSeparator();
    // Unlike its neighbours, this item is left out altogether when it does not apply.
    if (object && Edit::EditCommand(edit).canSeparateAudioObject())
        item(L"音声を分離", true, [&edit] { Edit::EditCommand(edit).separateAudioObject(); });
    // The pointer is captured by value, so the handler does not depend on the caller's reference.
    item(L"オブジェクト名を変更", object != nullptr, [&edit, object] { Edit::EditCommand(edit).renameObject(object); });
    addPluginMenu(menu, &Plugin::CommonPluginService::objectMenus);
    menu.insertSeparator();
    if (scene.selection.hasLayerRange && scene.selection.objects.size() > 1) {
        item(L"対象レイヤー範囲を調整", true, [&edit] { edit.adjustTargetLayerRange(); });
        menu.insertSeparator();
    }
    // A point is added at the split frame, but the deletion below refers to the section under the
    // click; each has its own check on the object.
    item(L"中間点を追加", object && object->findSplittableSection(splitFrame),
         [&edit, object, splitFrame] { Edit::EditCommand(edit).createSection(object, splitFrame); });
    item(L"中間点を削除", object && object->isRemovableSectionPoint(section),
         [&edit, object, section] { Edit::EditCommand(edit).deleteSection(object, section); });
    menu.insertSeparator();
    // Starting from false for an empty selection keeps the loop from reporting "all grouped" over
    // nothing. One ungrouped object turns the result false for good.
    bool allGrouped = !scene.selection.empty();
    for (const Edit::ObjectPtr& o : scene.selection.objects)
        allGrouped = allGrouped && o->group() != nullptr;
    // Without a selection the live focus object alone decides.
    if (scene.selection.empty() && liveFocus)
        allGrouped = scene.focusObject->group() != nullptr;
    // Grouping needs at least two selected objects; the focus object does not count towards them.
    item(L"グループ化", scene.selection.objects.size() > 1, [&edit] { Edit::EditCommand(edit).setGroup(); });
    item(L"グループ解除", allGrouped, [&edit] { Edit::EditCommand(edit).clearGroup(); });
    menu.insertSeparator();
    item(L"エイリアスを作成", targets, [&edit] { Edit::EditCommand(edit).saveObjectAlias(); });
}

} // namespace Component
