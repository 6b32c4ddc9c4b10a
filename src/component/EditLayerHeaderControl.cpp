/*
 * Paints one row per visible layer and turns mouse, key and menu input on a row into layer
 * commands. A press stores its row in hoverLayer and makes that layer current; the drag, release
 * and hover handlers then work from the stored number. Scene changes run inside an update section
 * or an edit command, with undo records pushed along with them. A row drag spans many update
 * sections, tied together by one gesture that opens at the first move and closes in procPressEnd.
 * Painting takes the first layer from the scene and the row count from the panel.
 */
#include "component/EditLayerHeaderControl.h"

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "control/ScrollBarControl.h"
#include "edit/EditCommand.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "system/Strings.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace Component {

namespace {

std::wstring menuText(const wchar_t* text)
{
    return Window::translate(Translate::TranslateMap::Menu, text);
}

} // namespace

EditLayerHeaderControl::EditLayerHeaderControl(Window::WindowControlContainer* container, EditComponent& owner,
                                               int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h), panel(owner)
{
    contextMenu = true;
    rightButton = true;
    wheel = true;
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
    // A hover change repaints the same layer in both columns, grouped into one drawing level. The
    // object area is looked up through the panel at call time, so it must exist before the pointer
    // can reach a row.
    hoverChanged = [this](int32_t layer) {
        if (!canPaint())
            return;
        PaintGroup group(*this);
        panel.objectArea->drawLayer(layer);
        paintLayer(layer);
    };
    if (Event::EventService* events = eventService())
        events->addListener<Event::EventList::LayerChanged>(this, [this] { procPaint(); });
}

// The index is zero-based and the shown number one-based: an unnamed layer at index 4 gets the
// translated word followed by 5.
std::wstring EditLayerHeaderControl::displayName(const Edit::Layer& layer, int32_t index)
{
    if (!layer.name.empty())
        return layer.name;
    return Window::translate(Translate::TranslateMap::Message, L"Layer") + std::to_wstring(index + 1);
}

// Adds the first visible layer to the row under y. With rows of 20 pixels and displayLayer 3, y 45
// gives 45 / 20 + 3 = 5. The result is not checked against the layer count, and the max keeps a
// row height of zero from dividing.
int32_t EditLayerHeaderControl::layerAt(int32_t y) const
{
    return y / std::max(rowHeight, 1) + editService_->currentScene()->displayLayer;
}

// Moves the highlight; -1 means no row. The new value is stored before the callbacks run, because
// paintLayer compares against hoverLayer: the old row must already be seen as not hovered when it
// is redrawn.
void EditLayerHeaderControl::setHoverLayer(int32_t layer)
{
    if (layer == hoverLayer)
        return;
    const int32_t old = hoverLayer;
    hoverLayer = layer;
    if (hoverChanged) {
        if (old >= 0)
            hoverChanged(old);
        if (layer >= 0)
            hoverChanged(layer);
    }
}

void EditLayerHeaderControl::procMouseMove(int32_t, int32_t y)
{
    const int32_t layer = layerAt(y);
    if (layer == hoverLayer)
        return;
    setHoverLayer(layer);
    trackMouse();
}

void EditLayerHeaderControl::procMouseLeave()
{
    setHoverLayer(-1);
}

// When the current layer really changes, the old row, the new row and the object area all look
// different, so everything is repainted along with the vertical bar. Otherwise just this row is
// redrawn.
void EditLayerHeaderControl::makeCurrent(int32_t layer)
{
    if (editService_->setCurrentLayer(layer)) {
        if (!canPaint())
            return;
        PaintGroup group(*this);
        panel.verticalBar->procPaint();
        procPaint();
        panel.objectArea->procPaint();
    } else {
        paintLayer(layer);
    }
}

// The order matters: hoverLayer is set first, since the drag and release handlers take their layer
// from it, and makeCurrent comes before any release so that the hide command finds this layer
// current.
void EditLayerHeaderControl::procLButtonDown(int32_t, int32_t y)
{
    setHoverLayer(layerAt(y));
    if (hoverLayer < 0)
        return;
    setFocus(true);
    startDrag(0, 0, &Window::MouseCursor::sizeNorthSouth);
    makeCurrent(hoverLayer);
}

void EditLayerHeaderControl::procLButtonUp(int32_t, int32_t)
{
    if (hoverLayer < 0 || dragging)
        return;
    // A drag that started but never left its row has dragging still false; this test keeps its
    // release from counting as a click.
    if (mouseService && mouseService->dragStarted)
        return;
    Edit::Scene& scene = *editService_->currentScene();
    // toggleLayerHide is given no layer number. It relies on the press having made this row
    // current.
    if (!Window::VirtualKey::isKeyDown(Window::VirtualKey::Control)) {
        Edit::EditCommand(*editService_).toggleLayerHide();
        return;
    }
    // The list may still hold objects already removed from the layer, so each one's own layer
    // number is compared before it is selected. Listeners are told once, after the whole batch.
    for (const Edit::ObjectPtr& object : scene.getLayer(hoverLayer).objects)
        if (object->layer == hoverLayer)
            editService_->addSelectObject(object, false);
    if (scene.selection.empty())
        return;
    // Registers this control for the release of Ctrl, which procKeyRelease answers by clearing the
    // selection.
    if (Edit::KeyWatchLink* watch = editService_->keyWatchLink())
        watch->setKeyReleaseWatcher(this, Edit::KeyWatchLink::keyControl);
    editService_->notifySelection();
}

void EditLayerHeaderControl::procKeyRelease()
{
    editService_->clearSelectObjectByClick(this);
}

// Moves the layer step by step as the pointer enters other rows. Undo is recorded at the first
// step alone, so a drag from row 2 through 3 to 5 is undone in one go.
void EditLayerHeaderControl::procMouseDrag(int32_t, int32_t y)
{
    if (hoverLayer < 0)
        return;
    Edit::Scene& scene = *editService_->currentScene();
    const int32_t target = layerAt(y);
    if (target == hoverLayer || target < 0)
        return;
    if (!dragging) {
        dragging = true;
        // Behind the control changes still waiting for the edit lock.
        std::shared_ptr<Edit::Layer> layer;
        if (const Edit::LayerObjectList* slot = scene.findLayer(hoverLayer))
            layer = slot->layer;
        // The lambda may run later than this call, so it holds the layer record by shared pointer
        // instead of looking it up by a number that the moves below change.
        editService_->typedEdits.openGesture(this, [layer](Edit::UpdateSection& edit) {
            Undo::UndoService* undo = edit.editService->undoService();
            if (undo && layer)
                undo->pushLayerMove(layer);
        });
    }
    bool moved = false;
    {
        // The inner braces end the update section before the repaint that follows.
        Edit::UpdateSection edit(editService_);
        edit.updateLayer = true;
        moved = edit.scene->moveLayer(hoverLayer, target);
    }
    // The dragged layer now has the target's number, so the next step must start from there. If
    // the move was refused, hoverLayer stays and the next mouse move tries again.
    if (moved)
        hoverLayer = target;
    procPaint();
    panel.refreshView(-1);
}

// Ends a press, whether released or cancelled, since procPressCancel forwards here. The gesture is
// closed before listeners hear of the new layer order; they are told once per drag, not once per
// step. A hoverLayer of -1 is harmless in the last call, as paintLayer ignores it.
void EditLayerHeaderControl::procPressEnd()
{
    if (focused)
        setFocus(false);
    if (dragging) {
        dragging = false;
        editService_->typedEdits.closeGesture(this);
        if (Event::EventService* events = eventService()) {
            events->notify<Event::EventList::ObjectChanged>(Event::ObjectPointer{});
            events->notify<Event::EventList::LayerChanged>();
        }
    }
    paintLayer(hoverLayer);
}

// Hands a right press over to the object area, which becomes the receiver of the rest of that
// press. The position is converted between the two controls: with the header at x 0 and the area
// at x 120, x 30 becomes -90, left of the area's first frame.
void EditLayerHeaderControl::procRButtonDown(int32_t x, int32_t y)
{
    if (!mouseService || mouseService->pressedReceiver != this)
        return;
    EditLayerObjectControl& area = *panel.objectArea;
    mouseService->pressedReceiver = &area;
    area.procRButtonDown(x + visibleRect.x - area.visibleRect.x, y + visibleRect.y - area.visibleRect.y);
}

void EditLayerHeaderControl::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    const Edit::Scene& scene = *editService_->currentScene();
    // A delta of zero or less scrolls one layer down, a positive one scrolls up. The frame
    // position is passed on unchanged.
    const int32_t step = delta <= 0 ? 1 : -1;
    panel.setScrollPosition(std::clamp(scene.displayLayer + step, 0, panel.maxFirstLayer()), scene.displayFrame);
}

// Layer keys act on the hovered row, not the current layer, and are refused during a drag, when
// the layer's number is changing.
bool EditLayerHeaderControl::procKeyDown(int32_t virtualKey)
{
    if (hoverLayer < 0 || dragging)
        return false;
    int32_t code = virtualKey;
    if (Window::ShortcutManager* shortcuts = Window::ShortcutManager::instance())
        code = shortcuts->translateKeyCode(virtualKey);
    if (code == Window::VirtualKey::Delete) {
        deleteLayer(hoverLayer);
        return true;
    }
    // Virtual key codes of the function keys are consecutive, so F1 + 1 is F2.
    if (code == Window::VirtualKey::F1 + 1) {
        renameLayer(hoverLayer);
        return true;
    }
    return false;
}

void EditLayerHeaderControl::procHover()
{
    // A tip shown over an open menu would close it.
    if (hoverLayer < 0 || Window::isPopupMenuActive())
        return;
    const Edit::Layer& layer = *editService_->currentScene()->getLayer(hoverLayer).layer;
    auto label = [](const wchar_t* text) { return Window::translate(Translate::TranslateMap::Effect, text); };
    // The name is an argument, never part of the format.
    const std::wstring text =
        displayName(layer, hoverLayer) +
        System::String::format(L"\n%ls: %d  %ls: %d\n%ls: %3.1f  %ls: %3.1f", label(L"X").c_str(), layer.x,
                               label(L"Y").c_str(), layer.y, label(L"音量").c_str(), static_cast<double>(layer.volume),
                               label(L"左右").c_str(), static_cast<double>(layer.balance));
    Window::ToolTips::showAtCursor(text, -1);
}

void EditLayerHeaderControl::procContextMenu(int32_t, int32_t)
{
    if (hoverLayer < 0)
        return;
    // The menu actions capture this copy, because hoverLayer can change while the menu is open.
    // The lock and hide actions take no number and depend on makeCurrent instead.
    const int32_t layer = hoverLayer;
    makeCurrent(layer);
    const Edit::Layer& record = *editService_->currentScene()->getLayer(layer).layer;
    Window::PopupMenu menu;
    menu.insertItem(menuText(L"レイヤーのロック"), [this] { Edit::EditCommand(*editService_).toggleLayerLock(); })
        .setChecked(record.lock);
    menu.insertItem(menuText(L"レイヤーの表示"), [this] { Edit::EditCommand(*editService_).toggleLayerHide(); })
        .setChecked(!record.hide);
    menu.insertItem(menuText(L"レイヤーを設定"), [this] {
        if (panel.showLayerSettings)
            panel.showLayerSettings();
    });
    menu.insertItem(menuText(L"レイヤー名を変更"), [this, layer] { renameLayer(layer); });
    menu.insertItem(menuText(L"他のレイヤーを表示/非表示"), [this, layer] { toggleOtherLayers(layer); });
    menu.insertSeparator();
    menu.insertItem(menuText(L"レイヤーを挿入"), [this, layer] { insertLayer(layer); });
    menu.insertItem(menuText(L"レイヤーを削除"), [this, layer] { deleteLayer(layer); });
    menu.insertSeparator();
    {
        Window::BaseMenu heights(menu, L"レイヤーの表示");
        for (const LayerHeightEntry& entry : panel.layerHeightMenu) {
            const int32_t height = entry.height;
            Window::MenuItem item = heights.insertItem(entry.name, [this, height] { panel.setLayerHeight(height); });
            item.setRadioCheck();
            item.setChecked(height == panel.layerHeight);
        }
        // Without any configured heights the submenu would open empty, so its entry is greyed out.
        if (panel.layerHeightMenu.empty() && heights.menu())
            heights.menu()->menuAction()->setEnabled(false);
    }
    menu.insertSeparator();
    panel.buildOptionMenu(menu);
    menu.show();
}

void EditLayerHeaderControl::renameLayer(int32_t layer)
{
    Edit::Scene& scene = *editService_->currentScene();
    const Edit::LayerObjectList* slot = scene.findLayer(layer);
    Edit::DialogLink* dialog = editService_->dialogLink();
    if (!slot || !dialog)
        return;
    std::wstring text = slot->layer->name;
    // The dialog runs before the update section is opened, so no edit is in progress while the
    // user types. Cancelling leaves no undo step behind.
    if (!dialog->inputString(menuText(L"レイヤー名を変更").c_str(), text))
        return;
    Edit::UpdateSection edit(editService_);
    edit.updateLayer = true;
    edit.notifyObjectList = true;
    edit.beginUndo();
    // The record goes to undo before the name is overwritten, while it still holds the old one.
    if (undoService_)
        undoService_->pushLayerUpdate(slot->layer);
    slot->layer->name = text;
}

// If any layer is hidden, this one included, all are shown; otherwise all but this one are hidden.
// With four visible layers and layer 2 given, the first call hides 0, 1 and 3, and the second
// shows them again.
void EditLayerHeaderControl::toggleOtherLayers(int32_t layer)
{
    Edit::UpdateSection edit(editService_);
    edit.updateLayer = true;
    edit.notifyObjectList = true;
    edit.beginUndo();
    Edit::Scene& scene = *edit.scene;
    const bool anyHidden = std::any_of(scene.layers.begin(), scene.layers.end(),
                                       [](const auto& slot) { return slot->layer->hide; });
    for (int32_t i = 0; i < scene.layerCount(); ++i) {
        const std::shared_ptr<Edit::Layer>& record = scene.layers[static_cast<size_t>(i)]->layer;
        if (undoService_)
            undoService_->pushLayerUpdate(record);
        record->hide = anyHidden ? false : i != layer;
    }
}

void EditLayerHeaderControl::insertLayer(int32_t layer)
{
    Edit::UpdateSection edit(editService_);
    edit.updateLayer = true;
    edit.notifyObjectList = true;
    edit.beginUndo();
    std::shared_ptr<Edit::Layer> fresh = edit.scene->insertLayer(layer, nullptr);
    // A creation is recorded after the fact, since the record does not exist earlier; a null
    // result records nothing.
    if (undoService_ && fresh)
        undoService_->pushLayerCreate(fresh);
}

// Removes the layer's objects and then the layer itself, all in one undo step. The hover is
// dropped first because its number will no longer mean this layer.
void EditLayerHeaderControl::deleteLayer(int32_t layer)
{
    setHoverLayer(-1);
    Edit::UpdateSection edit(editService_);
    edit.updateLayer = true;
    edit.notifyObjectList = true;
    edit.beginUndo();
    Edit::Scene& scene = *edit.scene;
    Edit::LayerObjectList* slot = scene.findLayer(layer);
    if (!slot)
        return;
    // The loop walks the list while removing from the scene, so removeObject must leave
    // slot->objects itself unchanged; needPurge marks the list for tidying afterwards. Objects no
    // longer on this layer are passed over, so none is recorded as deleted twice.
    for (const Edit::ObjectPtr& object : slot->objects) {
        if (object->layer != layer)
            continue;
        if (undoService_)
            undoService_->pushObjectDelete(object);
        slot->needPurge = true;
        if (object->hasLayerRange)
            slot->needRangeIndex = true;
        scene.removeObject(object);
    }
    if (undoService_)
        undoService_->pushLayerDelete(slot->layer);
    scene.deleteLayer(layer);
}

void EditLayerHeaderControl::procPaint()
{
    if (!canPaint())
        return;
    // Slots must be there for every visible row, since paintLayer reads each layer's record
    // without checking for a missing one.
    panel.ensureLayerSlots();
    PaintGroup group(*this);
    const Edit::Scene& scene = *editService_->currentScene();
    for (int32_t row = 0; row < panel.visibleLayerCount; ++row)
        paintLayer(scene.displayLayer + row);
}

// Can be called alone for a single row. Out-of-view layers and -1 return early, so callers need
// not check. Inside the draw scope, coordinates are relative to the row, and the lower edge is cut
// at the visible area for a partly shown last row.
void EditLayerHeaderControl::paintLayer(int32_t layer)
{
    if (!canPaint())
        return;
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t row = layer - scene.displayLayer;
    if (layer < 0 || row < 0 || row >= panel.visibleLayerCount)
        return;
    const int32_t width = controlRect.width;
    const int32_t top = row * rowHeight;
    DrawScope scope(*this, controlRect.x, controlRect.y + top, controlRect.x + width,
                    std::min(controlRect.y + top + rowHeight, visibleRect.y + visibleRect.height), true);
    const Edit::Layer& record = *scene.getLayer(layer).layer;
    Window::StyleBrush fill = Window::StyleBrush::LayerHeader;
    // Being current outranks being hidden for the background. A hidden current layer is still
    // recognisable by its dimmed text.
    if (layer == scene.cursorLayer)
        fill = Window::StyleBrush::LayerSelect;
    else if (record.hide)
        fill = Window::StyleBrush::LayerDisable;
    fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(rowHeight), (*styleBrushes)[fill]);
    // The translucent hover colour goes over the row's own background, not
    // over the name drawn there before.
    if (layer == hoverLayer)
        fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(rowHeight),
                      (*styleBrushes)[Window::StyleBrush::LayerHover]);
    drawText(displayName(record, layer), textFormat,
             (*styleBrushes)[record.hide ? Window::StyleBrush::TextDisable : Window::StyleBrush::Text], textLeft,
             textOffset);
    if (record.lock) {
        // The padlock is a square of half the row height, centred vertically at the right edge.
        // For a row of 24 pixels it covers y 6 to 18 and x width - 13 to width - 1.
        const int32_t half = rowHeight / 2;
        const int32_t quarter = half / 2;
        drawBitmap((*styleBitmaps)[Window::StyleBitmap::LockClosed], width - half - 1, half - quarter, width - 1,
                   half + quarter, 1.0f);
    }
    drawRectangle(0, 0, width, rowHeight + 1, (*styleBrushes)[Window::StyleBrush::Border], 2);
}

} // namespace Component
