// The press-and-drag editing of the timeline's object area: focus and
// selection by click, moving, trimming, section points, the current frame,
// the selection rectangle, panning, zooming and the row height.
#include "component/EditComponent.h"
#include "component/EditLayerHeaderControl.h"
#include "component/EditLayerObjectControl.h"
#include "component/TimeGaugeControl.h"
#include "edit/TypedEdits.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "event/EventService.h"
#include "window/MouseCursor.h"
#include "window/ToolTips.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Component {

namespace {

bool keyHeld(int32_t key)
{
    return Window::VirtualKey::isKeyDown(key);
}

// The objects of the slot just before and after one object (by start).
struct Neighbours {
    const Edit::Object* previous = nullptr;
    const Edit::Object* next = nullptr;
};

// Entries listed in the slot but belonging to another layer are skipped. The previous one is the
// last earlier start in list order, so it is the nearest only while the list is sorted by start;
// the next one is found by minimum and needs no order. An object with an equal start counts as
// next. Either pointer stays null when nothing lies on that side.
Neighbours neighboursOf(const Edit::Scene& scene, const Edit::Object& object)
{
    Neighbours result;
    const Edit::LayerObjectList& slot = scene.getLayer(object.layer);
    for (const Edit::ObjectPtr& other : slot.objects) {
        if (other.get() == &object || other->layer != object.layer)
            continue;
        if (other->start < object.start)
            result.previous = other.get();
        else if (!result.next || other->start < result.next->start)
            result.next = other.get();
    }
    return result;
}

// Whether a step changed what the whole area shows rather than one row.
bool needsAllRows(const Edit::Scene& scene, int32_t lastFrameBefore)
{
    // Several selected objects can sit on different rows, and a new last frame concerns the area
    // as a whole, so redrawing the front object's row would not be enough.
    return scene.selection.objects.size() > 1 || scene.selection.hasLayerRange || scene.lastFrame != lastFrameBefore;
}

} // namespace

// Sorts a press into one of the drag modes. On an object it settles focus, then selection, then
// starts an edit drag; on empty space Control starts the rectangle and anything else moves the
// current frame. A negative y lies above the rows, where no object can be hit.
void EditLayerObjectControl::procLButtonDown(int32_t x, int32_t y)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (y >= 0)
        procMouseMove(x, y);
    const bool control = keyHeld(Window::VirtualKey::Control);
    const bool shift = keyHeld(Window::VirtualKey::Shift);
    const bool doubleClick = mouseService && mouseService->doubleClick;
    // With a negative y the hover was not refreshed above and may be left over from an earlier
    // position, so it is ignored there. An object whose layer is negative is ignored too.
    Edit::ObjectPtr object = y >= 0 && hover.object && hover.object->layer >= 0 ? hover.object : nullptr;
    dragged = false;
    if (object) {
        if (!control) {
            // A double click on the focused object clears the focus in either setting. Otherwise
            // the setting decides whether a single or a double click gives focus, and the other
            // kind leaves it alone.
            const bool single = editService_->settings.singleClickFocusLayerObject != 0;
            if (doubleClick && object == scene.focusObject) {
                scene.focusObject.reset();
                editService_->notifyFocusObject(nullptr);
            } else if ((single && !doubleClick) || (!single && doubleClick)) {
                editService_->setFocusObject(object);
            }
        } else if (doubleClick) {
            const Edit::LayerObjectList& slot = scene.getLayer(object->layer);
            for (const Edit::ObjectPtr& other : slot.objects) {
                if (other->layer != object->layer)
                    continue;
                // A Control double click selects along the row: from the left edge the objects
                // that start earlier, from the right edge those that end later, from elsewhere all
                // of the row's own objects.
                const bool take = hover.zone == ZoneLeftEdge    ? other->start < object->start
                                  : hover.zone == ZoneRightEdge ? other->end > object->end
                                                                : true;
                if (take)
                    scene.selectObjectGroup(other);
            }
            if (!scene.selection.empty()) {
                if (Edit::KeyWatchLink* watch = editService_->keyWatchLink())
                    watch->setKeyReleaseWatcher(this, Edit::KeyWatchLink::keyControl);
                editService_->notifySelection();
            }
        }
        // With Control held, an edge or section point does not start a trim; the press falls
        // through to the move below.
        if (hover.zone != ZoneBody && !control) {
            startDrag(0, 0, &Window::MouseCursor::sizeWestEast);
            int32_t mode = DragSection;
            if (hover.zone == ZoneLeftEdge || hover.zone == ZoneRightEdge) {
                // The selection has to be complete before beginDrag, which copies it for undo,
                // measures its ranges and stores its edge frames.
                selectForEdgeDrag(object, hover.zone);
                mode = hover.zone == ZoneLeftEdge ? DragLeftEdge : DragRightEdge;
            } else {
                editService_->addSelectObject(object, true);
            }
            beginDrag(mode, x, y);
            drawLayer(object->layer);
            return;
        }
        startDrag(0, 0, &Window::MouseCursor::arrow);
        // This also has to come before beginDrag, for the same reason as in the edge case.
        editService_->selectObject(this, object, editService_->settings.clickLayerObjectSelectGroup != 0);
        beginDrag(DragMove, x, y);
        return;
    }
    if (control) {
        startDrag(0, 0, &Window::MouseCursor::arrow);
        beginPress(DragRectangle, x, y);
        if (Edit::KeyWatchLink* watch = editService_->keyWatchLink())
            watch->setKeyReleaseWatcher(this, Edit::KeyWatchLink::keyControl);
        // The rectangle starts empty at the press point. Zero dx and dy tell endPress that no area
        // was swept, so it can skip the repaint.
        selectionRect = SelectionRect{x, y, x, y, x, y, 0, 0};
        return;
    }
    // -1 in both ends means no frame range. This path returns without startDrag or beginPress, so
    // the double click does not also move the current frame.
    if (y < 0 && doubleClick && !shift && scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0) {
        scene.frameSelectionStart = scene.frameSelectionEnd = -1;
        panel.timeGauge->procPaint();
        if (Event::EventService* events = eventService())
            events->notify<Event::EventList::FrameSelection>(-1, -1);
        return;
    }
    startDrag(0, 0, &Window::MouseCursor::arrow);
    beginPress(DragCursor, x, y);
    // -1 stands for no layer when the press is above the rows.
    const int32_t layer = y < 0 ? -1 : layerAt(y);
    const int32_t frame = frameAt(x);
    // The service is given the frame the scene holds after the call, not the one computed from x,
    // and only when the call returns true.
    if (panel.setViewAndCursor(scene.displayLayer, panel.getAutoScrollFrame(x), frame, layer))
        editService_->setCurrentFrame(scene.cursorFrame);
}

// Chooses what an edge drag trims. An existing selection is kept as it is; otherwise the object is
// taken with those members of its group that share the dragged edge. For a left edge at frame 100
// these are the members starting at 100. Shift takes the group's members whatever their edges, and
// locked layers are passed over in both cases.
void EditLayerObjectControl::selectForEdgeDrag(const Edit::ObjectPtr& object, int32_t zone)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (!scene.selection.empty())
        return;
    editService_->addSelectObject(object, false);
    if (const auto& group = object->group()) {
        const bool shift = keyHeld(Window::VirtualKey::Shift);
        for (int32_t layer = 0; layer < scene.layerCount(); ++layer) {
            const Edit::LayerObjectList& slot = scene.getLayer(layer);
            if (slot.layer->lock)
                continue;
            for (const Edit::ObjectPtr& other : slot.objects) {
                // A slot can list objects of other layers, so the layer test makes each object
                // count only on its own row.
                if (other == object || other->selected || other->layer != layer || other->group() != group)
                    continue;
                if (!shift && (zone == ZoneLeftEdge ? other->start != object->start : other->end != object->end))
                    continue;
                editService_->addSelectObject(other, false);
            }
        }
    }
    if (!scene.selection.empty())
        editService_->notifySelection();
}

void EditLayerObjectControl::procRButtonDown(int32_t x, int32_t y)
{
    // The press point is passed here, while the left button drags pass 0, 0. Accordingly
    // stepRightDrag takes its arguments as distances from the press, and the left button steps
    // take them as positions.
    startDrag(x, y, &Window::MouseCursor::move);
    int32_t mode = DragPan;
    // The sign of x splits the Control drags: from 0 rightwards it zooms, left of the object area
    // it changes the row height.
    if (keyHeld(Window::VirtualKey::Control))
        mode = x >= 0 ? DragZoom : DragRowHeight;
    beginPress(mode, x, y);
}

// Stores the state that the steps measure from. The press values stay fixed during the drag, while
// movedLayer and movedFrame follow what has been applied; their difference is the total move so
// far, and it starts at zero.
void EditLayerObjectControl::beginPress(int32_t mode, int32_t x, int32_t y)
{
    const Edit::Scene& scene = *editService_->currentScene();
    dragMode = mode;
    dragSide = 0;
    pressFirstLayer = scene.displayLayer;
    pressFirstFrame = scene.displayFrame;
    pressX = x;
    pressY = y;
    // This range test, like those in procPressKey, endPress and endDrag, relies on the order of
    // the drag mode values.
    if (mode >= DragLeftEdge && mode <= DragSection)
        showDragTimeTip();
    pressLayer = movedLayer = layerAt(y);
    pressFrame = movedFrame = frameAt(x);
    if (mode == DragZoom)
        pressZoom = scene.zoom.value;
    if (mode == DragRowHeight)
        pressRowHeight = rowHeight;
}

// Starts a drag that edits objects, on top of the plain press state. Each call is paired with
// closeGesture in endDrag. The lambda captures a copy of the object list, so the undo step covers
// the objects selected now even if the selection changes before it runs.
void EditLayerObjectControl::beginDrag(int32_t mode, int32_t x, int32_t y)
{
    beginPress(mode, x, y);
    Edit::Scene& scene = *editService_->currentScene();
    // The drag's step opens behind the control changes still waiting for
    // the edit lock (a value typed just before the press), so that they
    // stay steps of their own; it records the objects as they are once
    // those went in.
    editService_->typedEdits.openGesture(this, [objects = scene.selection.objects](Edit::UpdateSection& edit) {
        if (Undo::UndoService* undo = edit.editService->undoService())
            for (const Edit::ObjectPtr& object : objects)
                undo->pushObjectUpdate(object);
    });
    // These ranges are the positions at the press and are not updated while moving, which is why
    // applyMove and collides work with total offsets.
    rangeSelection.calc(scene.selection);
    edgeFrames.clear();
    // With Shift, a section point drags one side of the object along. The section number is
    // 1-based and section starts are offsets from the object's start: with start 100 and offsets
    // 30 and 60, section 2 is at frame 160. A press left of that pixel gives side 1, which moves
    // the start; otherwise side 2 moves the end. Side 0, set by beginPress, moves the point alone.
    if (mode == DragSection && keyHeld(Window::VirtualKey::Shift) && hover.object && hover.zone == ZoneSection &&
        hover.section >= 1 && hover.section <= static_cast<int32_t>(hover.object->sectionStarts.size())) {
        const int64_t point = static_cast<int64_t>(hover.object->start) +
                              hover.object->sectionStarts[static_cast<size_t>(hover.section - 1)];
        dragSide = x < pixelOf(point) ? 1 : 2;
    }
    // The frames before the drag are stored in the order of the selection, because endDrag pairs
    // them with the objects by index.
    if (mode == DragLeftEdge || mode == DragRightEdge)
        for (const Edit::ObjectPtr& object : scene.selection.objects)
            edgeFrames.push_back(mode == DragLeftEdge ? object->start : object->end);
}

// Each drag step asks for the distance between the pointer's frame and movedFrame, so what a limit
// refused in one step is asked for again in the next.
void EditLayerObjectControl::procMouseDrag(int32_t x, int32_t y)
{
    // This is set even when the step changes nothing; endPress uses it to tell a click from a
    // drag.
    if (dragMode != DragNone)
        dragged = true;
    switch (dragMode) {
    case DragMove:
        stepMove(x, y);
        break;
    case DragLeftEdge:
        stepLeftEdge(snapDelta(frameAt(x) - movedFrame));
        break;
    case DragRightEdge:
        stepRightEdge(snapDelta(frameAt(x) - movedFrame));
        break;
    case DragSection:
        stepSection(snapDelta(frameAt(x) - movedFrame));
        break;
    case DragCursor:
        stepCursor(x);
        break;
    case DragRectangle:
        stepRectangle(x, y);
        break;
    case DragPan:
    case DragZoom:
    case DragRowHeight:
        stepRightDrag(x, y);
        break;
    default:
        break;
    }
}

// Left and Right nudge a running edit drag by one frame, without snapping. The nudge goes into
// movedFrame, so the next mouse step returns to the pointer: with the pointer at frame 50, a nudge
// to 51 is followed by a step of -1. The return value tells whether the key was used.
bool EditLayerObjectControl::procPressKey(int32_t virtualKey)
{
    if (dragMode < DragMove || dragMode > DragSection)
        return false;
    int32_t delta = 0;
    if (virtualKey == Window::VirtualKey::Left)
        delta = -1;
    else if (virtualKey == Window::VirtualKey::Right)
        delta = 1;
    else
        return false;
    dragged = true;
    switch (dragMode) {
    case DragMove:
        applyMove(0, delta, false);
        break;
    case DragLeftEdge:
        stepLeftEdge(delta);
        break;
    case DragRightEdge:
        stepRightEdge(delta);
        break;
    default:
        stepSection(delta);
        break;
    }
    return true;
}

// Adjusts a wanted step so that the hovered object's moving edge lands on a nearby snap frame.
// With start 100 and a step of 7 the edge would be at 107; a found offset of 3 turns the step into
// 10 and the start into 110. Without the setting or a hovered object the step is returned
// unchanged.
int32_t EditLayerObjectControl::snapDelta(int32_t delta) const
{
    if (!editService_->settings.layerObjectMoveSnap || !hover.object)
        return delta;
    const Edit::Object& object = *hover.object;
    const int32_t radius = snapRadius();
    int32_t offset = noSnap;
    auto tryFrame = [&](int64_t frame) {
        const int32_t found = findSnap(static_cast<int32_t>(frame), radius);
        // The smaller correction wins, and on a tie the first one tried, which for a move is the
        // start.
        if (found != noSnap && (offset == noSnap || std::abs(found) < std::abs(offset)))
            offset = found;
    };
    switch (dragMode) {
    case DragMove:
        tryFrame(static_cast<int64_t>(object.start) + delta);
        // The end frame is inclusive, so the frame after it is compared; that lets the object sit
        // flush against a snap frame.
        tryFrame(static_cast<int64_t>(object.end) + 1 + delta);
        break;
    case DragLeftEdge:
        tryFrame(static_cast<int64_t>(object.start) + delta);
        break;
    case DragRightEdge:
        tryFrame(static_cast<int64_t>(object.end) + 1 + delta);
        break;
    case DragSection:
        if (hover.section >= 1 && hover.section <= static_cast<int32_t>(object.sectionStarts.size()))
            tryFrame(static_cast<int64_t>(object.start) + object.sectionStarts[static_cast<size_t>(hover.section - 1)] +
                     delta);
        break;
    default:
        break;
    }
    // An offset exactly as large as the radius is not applied.
    if (offset != noSnap && std::abs(offset) < radius)
        return delta + offset;
    return delta;
}

// Turns the pointer position into a layer and frame step, scrolls when the pointer leaves the
// area, and leaves the placing to applyMove.
void EditLayerObjectControl::stepMove(int32_t x, int32_t y)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (scene.selection.empty()) {
        if (mouseService)
            mouseService->currentCursor = &Window::MouseCursor::forbidden;
        return;
    }
    int32_t dLayer = (y - 3) / std::max(rowHeight, 1) + scene.displayLayer - movedLayer;
    int32_t dFrame = snapDelta(frameAt(x) - movedFrame);
    // Shift keeps the move on one axis, chosen by the larger total travel in pixels since the
    // press. Zoom is pixels per 10000 frames: at 50000, 4 frames are 20 pixels, so one row of 30
    // pixels wins and the move is vertical.
    if (keyHeld(Window::VirtualKey::Shift)) {
        const int64_t zoom = std::max<int>(scene.zoom.value, 1);
        const int64_t px = (std::llabs(static_cast<int64_t>(movedFrame) - pressFrame + dFrame) * zoom + 5000) / 10000;
        const int64_t py = std::llabs(static_cast<int64_t>(movedLayer) - pressLayer + dLayer) * rowHeight;
        // The losing axis gets the step back to its press value, not zero, so travel already
        // applied on that axis is undone when the direction changes.
        if (py > px)
            dFrame = pressFrame - movedFrame;
        else
            dLayer = pressLayer - movedLayer;
    }
    // The steps above were computed from the old view, so scrolling affects the pointer's frame
    // and row only from the next call on. The display position is written straight into the scene,
    // and the flag makes applyMove bring the panel up to date on each of its paths.
    bool scrolled = false;
    const int32_t height = controlRect.height;
    const int32_t width = controlRect.width;
    const int64_t zoom = std::max<int>(scene.zoom.value, 1);
    if (y < 0) {
        scene.displayLayer = std::max(0, scene.displayLayer + y / rowHeight);
        scrolled = true;
    } else if (y >= height - rowHeight) {
        scene.displayLayer = std::clamp(scene.displayLayer + 1 + (y - rowHeight - height) / rowHeight, 0,
                                        panel.maxFirstLayer());
        scrolled = true;
    }
    // The distance outside the area sets the scroll: 20 pixels past the left border at zoom 50000
    // go back 4 frames, stopping at frame 0.
    if (x < 0) {
        scene.displayFrame = static_cast<int32_t>(std::max<int64_t>(0, scene.displayFrame - (-x) * 10000 / zoom));
        scrolled = true;
    } else if (x >= width) {
        scene.displayFrame = static_cast<int32_t>(
            std::min<int64_t>(scene.displayFrame + static_cast<int64_t>(x - width + 1) * 10000 / zoom, panel.maxFirstFrame()));
        scrolled = true;
    }
    applyMove(dLayer, dFrame, scrolled);
}

// Tests the selection's blocks, one per layer, at a total offset from the press. On a hit, clear
// receives an offset that passes the obstacles found in the given direction; without a hit it is
// left untouched. A block 10 to 19 moved by 10 meets an object at 25 to 34: rightward clear is 25,
// placing it at 35, and leftward it is 5, ending it at 24.
bool EditLayerObjectControl::collides(int32_t totalLayer, int32_t total, int32_t& clear, bool leftward) const
{
    const Edit::Scene& scene = *editService_->currentScene();
    bool hit = false;
    for (const auto& [layer, range] : rangeSelection.perLayer) {
        const int32_t target = layer + totalLayer;
        const int64_t start = static_cast<int64_t>(range.start) + total;
        const int64_t end = static_cast<int64_t>(range.end) + total;
        const Edit::LayerObjectList& slot = scene.getLayer(target);
        for (const Edit::ObjectPtr& other : slot.objects) {
            // Selected objects move along with the block, so they are no obstacles.
            if (other->selected || other->layer != target || other->end < start || other->start > end)
                continue;
            // The offset that puts this layer's block just past the obstacle.
            const int64_t next = leftward ? static_cast<int64_t>(other->start) - 1 - range.end
                                          : static_cast<int64_t>(other->end) + 1 - range.start;
            // The farthest offset is kept, so a single jump passes the obstacles of all the layers
            // tested.
            if (!hit || (leftward ? next < clear : next > clear))
                clear = static_cast<int32_t>(std::clamp<int64_t>(next, INT32_MIN / 2, INT32_MAX / 2));
            hit = true;
        }
    }
    return hit;
}

// Moves the selection by the wanted step or to the nearest free place. The step is first held
// inside the layers and above frame 0, then tried on the wanted row, and then row by row back
// towards the current one. If nothing fits, the objects stay where they are.
void EditLayerObjectControl::applyMove(int32_t dLayer, int32_t dFrame, bool scrolled)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (scene.selection.empty() || rangeSelection.empty() || (dLayer == 0 && dFrame == 0)) {
        if (scrolled)
            panel.setScrollPosition(scene.displayLayer, scene.displayFrame);
        return;
    }
    // Offsets are totals from the positions at the press.
    const int32_t appliedLayer = movedLayer - pressLayer;
    const int32_t appliedFrame = movedFrame - pressFrame;
    // The whole block has to stay within the layers. With layers 2 to 4 at the press, 1 already
    // applied and 10 available, the step may run from -3 to 4. The lower bound of 0 on the right
    // side keeps the clamp's limits in order.
    dLayer = std::clamp(dLayer, -(rangeSelection.minLayer + appliedLayer),
                        std::max(0, panel.layerExtent - 1 - (rangeSelection.maxLayer + appliedLayer)));
    // The earliest start may not go below frame 0: with 20 at the press and -5 applied, the step
    // is held at -15.
    if (dFrame < 0)
        dFrame = std::max(dFrame, -(rangeSelection.minStart + appliedFrame));
    const int32_t requested = dFrame;
    // Both limits are total offsets. Leftward the search stops where the earliest start reaches 0
    // or the latest end reaches the first visible frame; rightward it stops where the latest end
    // has gone the visible width past that frame. This keeps a displaced block from jumping far
    // out of view.
    const int64_t lowLimit = std::max<int64_t>(-static_cast<int64_t>(rangeSelection.minStart),
                                               static_cast<int64_t>(scene.displayFrame) - rangeSelection.maxEnd);
    const int64_t highLimit = static_cast<int64_t>(scene.displayFrame) + panel.visibleFrameCount - rangeSelection.maxEnd;
    bool placed = false;
    while (true) {
        const int32_t totalLayer = appliedLayer + dLayer;
        const int64_t total = static_cast<int64_t>(appliedFrame) + dFrame;
        // A search gives up once its candidate reaches its limit; each step
        // moves past at least one obstacle, so it ends.
        auto search = [&](bool leftward) -> std::optional<int64_t> {
            int64_t candidate = total;
            for (;;) {
                if (leftward ? candidate <= lowLimit : candidate >= highLimit)
                    return std::nullopt;
                int32_t clear = 0;
                if (!collides(totalLayer, static_cast<int32_t>(candidate), clear, leftward))
                    return candidate;
                if (leftward ? clear >= candidate : clear <= candidate)
                    return std::nullopt;
                candidate = clear;
            }
        };
        const std::optional<int64_t> left = search(true);
        const std::optional<int64_t> right = search(false);
        if (left || right) {
            int64_t chosen = 0;
            // The place nearer to the wanted offset wins, and a tie goes to the right.
            if (left && right)
                chosen = std::llabs(*left - total) < std::llabs(*right - total) ? *left : *right;
            else
                chosen = left ? *left : *right;
            // The search works on totals, so what was already applied is taken off: a total of 25
            // with 5 applied gives a step of 20.
            dFrame = static_cast<int32_t>(chosen - appliedFrame);
            placed = true;
            break;
        }
        if (dLayer == 0)
            break;
        // One row nearer to the current layer is tried next, for example 3, 2, 1 and finally 0,
        // which ends the loop.
        dLayer += dLayer > 0 ? -1 : 1;
        dFrame = requested;
    }
    if (!placed || (dLayer == 0 && dFrame == 0)) {
        panel.setScrollPosition(scene.displayLayer, scene.displayFrame);
        return;
    }
    const int32_t lastFrameBefore = scene.lastFrame;
    bool allRows = dLayer != 0 || rangeSelection.perLayer.size() > 1 || scene.selection.hasLayerRange;
    {
        // The section ends with this block, before the last frame is compared and the view
        // refreshed.
        Edit::UpdateSection edit(editService_);
        edit.updateLayer = true;
        for (const Edit::ObjectPtr& object : scene.selection.objects) {
            if (object->layer < 0)
                continue;
            // The slot is marked both before and after the layer change, because the object leaves
            // one slot and enters another and both need sorting again.
            if (Edit::LayerObjectList* slot = scene.findLayer(object->layer)) {
                slot->needSort = true;
                if (object->hasLayerRange)
                    slot->needRangeIndex = true;
            }
            if (dLayer != 0)
                scene.setObjectLayer(object, object->layer + dLayer);
            // Start and end shift together, so the length is kept; section starts are relative to
            // the start and need no change.
            object->start += dFrame;
            object->end += dFrame;
            if (Edit::LayerObjectList* slot = scene.findLayer(object->layer)) {
                slot->needSort = true;
                if (object->hasLayerRange)
                    slot->needRangeIndex = true;
            }
        }
    }
    // Only the step really applied is added, which may differ from the requested one after a
    // collision.
    movedLayer += dLayer;
    movedFrame += dFrame;
    allRows = allRows || scene.lastFrame != lastFrameBefore;
    if (allRows || scrolled)
        panel.refreshView(-1);
    else
        panel.refreshView(scene.selection.objects.front()->layer);
}

// Trims or extends the selected objects at their start. The front object's room limits the common
// step, and each object then limits that step again by its own room, so some may move less than
// others.
void EditLayerObjectControl::stepLeftEdge(int32_t delta)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (scene.selection.empty())
        return;
    auto limit = [&scene](const Edit::Object& object, int32_t asked) {
        if (asked < 0) {
            const Neighbours around = neighboursOf(scene, object);
            // The start may go back to the frame after the previous object, or to 0 without one.
            // With start 100 and the previous end at 80, a request of -30 becomes -19.
            const int64_t floor = around.previous ? static_cast<int64_t>(around.previous->end) + 1 : 0;
            return static_cast<int32_t>(std::max<int64_t>(asked, floor - object.start));
        }
        // Without sections the start may reach the end, leaving one frame. With sections it stops
        // one frame before the first section point.
        const int32_t ceiling = object.sectionStarts.empty() ? object.end - object.start
                                                             : object.sectionStarts.front() - 1;
        return std::min(asked, ceiling);
    };
    delta = limit(*scene.selection.objects.front(), delta);
    if (delta == 0)
        return;
    const int32_t lastFrameBefore = scene.lastFrame;
    {
        Edit::UpdateSection edit(editService_);
        edit.updateLayer = true;
        for (const Edit::ObjectPtr& object : scene.selection.objects) {
            const int32_t own = limit(*object, delta);
            if (own == 0 || object->layer < 0)
                continue;
            object->start += own;
            // The offsets shrink by what the start gained, so section points keep their place in
            // the scene: start 100 with offset 30 becomes 105 with 25, both at frame 130.
            for (int& point : object->sectionStarts)
                point -= own;
            if (Edit::LayerObjectList* slot = scene.findLayer(object->layer))
                slot->needSort = true;
        }
    }
    movedFrame += delta;
    if (needsAllRows(scene, lastFrameBefore))
        panel.refreshView(-1);
    else
        panel.refreshView(scene.selection.objects.front()->layer);
    showDragTimeTip();
}

// The counterpart of stepLeftEdge for the end, with the same two-stage limit. Section starts stay
// untouched, since they are offsets from the start, which does not move.
void EditLayerObjectControl::stepRightEdge(int32_t delta)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (scene.selection.empty())
        return;
    auto limit = [&scene](const Edit::Object& object, int32_t asked) {
        if (asked > 0) {
            const Neighbours around = neighboursOf(scene, object);
            if (!around.next)
                return static_cast<int32_t>(std::min<int64_t>(asked, Edit::Object::frameMax - object.end));
            // The end is inclusive, so it may come up to the frame just before the next object.
            return std::min(asked, around.next->start - 1 - object.end);
        }
        // The last section keeps at least two frames.
        const int32_t floor = object.sectionStarts.empty() ? object.start
                                                           : object.start + object.sectionStarts.back() + 1;
        return std::max(asked, floor - object.end);
    };
    delta = limit(*scene.selection.objects.front(), delta);
    if (delta == 0)
        return;
    const int32_t lastFrameBefore = scene.lastFrame;
    {
        Edit::UpdateSection edit(editService_);
        edit.updateLayer = true;
        for (const Edit::ObjectPtr& object : scene.selection.objects) {
            const int32_t own = limit(*object, delta);
            if (own == 0 || object->layer < 0)
                continue;
            object->end += own;
            if (Edit::LayerObjectList* slot = scene.findLayer(object->layer))
                slot->needSort = true;
        }
    }
    movedFrame += delta;
    if (needsAllRows(scene, lastFrameBefore))
        panel.refreshView(-1);
    else
        panel.refreshView(scene.selection.objects.front()->layer);
    showDragTimeTip();
}

// Moves one section point, and with Shift the part of the object on the pressed side of it. It
// works only while the hovered object is the single selected one.
void EditLayerObjectControl::stepSection(int32_t delta)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (scene.selection.objects.size() != 1 || !hover.object || hover.object != scene.selection.objects.front())
        return;
    Edit::Object& object = *hover.object;
    std::vector<int>& points = object.sectionStarts;
    const int32_t n = static_cast<int32_t>(points.size());
    const int32_t i = hover.section;
    if (i < 1 || i > n)
        return;
    const int32_t offset = points[static_cast<size_t>(i - 1)];
    const int32_t before = i == 1 ? 0 : points[static_cast<size_t>(i - 2)];
    // These are steps relative to the point's present offset, keeping it a frame away from its
    // neighbours. With offsets 30 and 60 in an object of 100 frames, the second point may move
    // from -29 to 38.
    int64_t lower = static_cast<int64_t>(before) + 1 - offset;
    int64_t upper = i < n ? static_cast<int64_t>(points[static_cast<size_t>(i)]) - 1 - offset
                          : static_cast<int64_t>(object.end) - 1 - object.start - offset;
    const Neighbours around = neighboursOf(scene, object);
    // When the start moves along, the distance to the previous point no longer matters; the room
    // before the object does.
    if (dragSide == 1)
        lower = around.previous ? static_cast<int64_t>(around.previous->end) + 1 - object.start : -object.start;
    // When the end moves along, the room is what lies before the next object instead of the
    // following point.
    if (dragSide == 2)
        upper = around.next ? static_cast<int64_t>(around.next->start) - object.end - 1 : 2000000000;
    // Taking the smaller value as the lower limit keeps the clamp valid when there is no room at
    // all.
    delta = static_cast<int32_t>(std::clamp<int64_t>(delta, std::min(lower, upper), upper));
    if (delta == 0)
        return;
    const int32_t lastFrameBefore = scene.lastFrame;
    {
        Edit::UpdateSection edit(editService_);
        edit.updateLayer = true;
        if (dragSide == 0) {
            points[static_cast<size_t>(i - 1)] += delta;
        } else if (dragSide == 1) {
            object.start += delta;
            // Points up to the dragged one ride along with the start, while later ones are
            // corrected to stay in place. Start 100 with offsets 30 and 60, first point moved by
            // 5: start 105, offsets 30 and 55, so frames 135 and 160.
            for (int32_t k = i + 1; k <= n; ++k)
                points[static_cast<size_t>(k - 1)] -= delta;
        } else {
            // The dragged point, the later ones and the end shift together, so only the section
            // before the point changes its length.
            for (int32_t k = i; k <= n; ++k)
                points[static_cast<size_t>(k - 1)] += delta;
            object.end += delta;
        }
        if (Edit::LayerObjectList* slot = scene.findLayer(object.layer))
            slot->needSort = true;
    }
    movedFrame += delta;
    if (scene.lastFrame != lastFrameBefore || scene.selection.hasLayerRange)
        panel.refreshView(-1);
    else
        panel.refreshView(object.layer);
    showDragTimeTip();
}

void EditLayerObjectControl::stepCursor(int32_t x)
{
    Edit::Scene& scene = *editService_->currentScene();
    const int32_t frame = frameAt(x);
    // Mouse movement within the same frame causes no update.
    if (frame == scene.cursorFrame)
        return;
    panel.setViewAndCursor(scene.displayLayer, panel.getAutoScrollFrame(x), frame, -1);
    editService_->setCurrentFrame(scene.cursorFrame);
}

// Adds whatever the rectangle touches to the selection. Nothing is removed here, so objects once
// caught stay selected when the rectangle shrinks again.
void EditLayerObjectControl::stepRectangle(int32_t x, int32_t y)
{
    Edit::Scene& scene = *editService_->currentScene();
    SelectionRect& r = selectionRect;
    r.dx = x - r.anchorX;
    r.dy = y - r.anchorY;
    r.left = std::min(r.anchorX, x);
    r.right = std::max(r.anchorX, x);
    r.top = std::min(r.anchorY, y);
    r.bottom = std::max(r.anchorY, y);
    const int64_t zoom = std::max<int>(scene.zoom.value, 1);
    // The rectangle is clipped to the visible area before it is converted, so dragging outside
    // does not reach layers or frames out of view.
    const int32_t firstLayer = scene.displayLayer + std::max(r.top, 0) / rowHeight;
    const int32_t lastLayer = scene.displayLayer + std::min(r.bottom, controlRect.height) / rowHeight;
    const int64_t firstFrame = std::max(r.left, 0) * 10000 / zoom + scene.displayFrame;
    const int64_t lastFrame = std::min(r.right, controlRect.width) * 10000 / zoom + scene.displayFrame;
    for (int32_t layer = std::max(firstLayer, 0); layer <= lastLayer && layer < scene.layerCount(); ++layer) {
        const Edit::LayerObjectList& slot = scene.getLayer(layer);
        if (slot.layer->lock)
            continue;
        // Overlapping by a single frame is enough to be caught.
        for (const Edit::ObjectPtr& object : slot.objects)
            if (!object->selected && object->layer == layer && object->end >= firstFrame && object->start <= lastFrame)
                editService_->addSelectObject(object, false);
    }
    editService_->notifySelection();
    procPaint();
}

// Works from the press values and the whole distance since then, so rounding does not add up from
// step to step.
void EditLayerObjectControl::stepRightDrag(int32_t dx, int32_t dy)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (dragMode == DragPan) {
        const int64_t zoom = std::max<int>(scene.zoom.value, 1);
        const int32_t layer = std::clamp(pressFirstLayer - dy / std::max(rowHeight, 1), 0, panel.maxFirstLayer());
        // Dragging right shows earlier frames: 50 pixels at zoom 50000 take a first frame of 100
        // back to 90.
        const int32_t frame = static_cast<int32_t>(
            std::clamp<int64_t>(pressFirstFrame - static_cast<int64_t>(dx) * 10000 / zoom, 0, panel.maxFirstFrame()));
        panel.setScrollPosition(layer, frame);
    } else if (dragMode == DragZoom) {
        const double p = pressX;
        // The zoom scales by the press position over that position less the distance: pressed at
        // 200, a distance of 100 doubles it. Keeping both terms at 1 or more avoids a zero or
        // negative divisor, and the clamp below keeps the cast in range.
        const double value = std::round(pressZoom * std::max(p, 1.0) / std::max(p - dx, 1.0));
        Edit::FrameZoom zoom = scene.zoom;
        zoom.setValue(static_cast<int>(std::clamp(value, 0.0, 1e9)));
        panel.setFrameZoom(zoom, pressFirstFrame, true);
    } else if (dragMode == DragRowHeight) {
        const double q = pressY;
        // The same ratio is used vertically: pressed at 100 with a distance of 50, rows of 30
        // become 60.
        const double height = std::round(std::max(q, 1.0) / std::max(q - dy, 1.0) * pressRowHeight);
        panel.setLayerHeight(static_cast<int32_t>(std::clamp(height, 1.0, 1e6)));
    }
}

void EditLayerObjectControl::procPressEnd()
{
    endPress(true);
}

void EditLayerObjectControl::procPressCancel()
{
    // A cancelled press differs only in leaving out clearSelectObjectByClick; nothing in endPress
    // reverts the steps already applied.
    endPress(false);
}

void EditLayerObjectControl::procKeyRelease()
{
    endPress(true);
}

// Common end of each press. The mode is read first because endDrag resets it, and dragged is
// cleared last because both endDrag and the notification depend on it.
void EditLayerObjectControl::endPress(bool checkSelection)
{
    Edit::Scene& scene = *editService_->currentScene();
    const bool wasEdit = dragMode >= DragMove && dragMode <= DragSection;
    const bool realDrag = wasEdit && dragged;
    if (selectionRect.dx != 0 && selectionRect.dy != 0) {
        selectionRect = SelectionRect{};
        procPaint();
    } else {
        selectionRect = SelectionRect{};
    }
    if (wasEdit) {
        // A click without dragging on an object that was already selected takes it out of the
        // selection. This waits until the release because the press might still have become a drag
        // of the whole selection.
        if (!dragged && scene.selection.alreadySelected) {
            Edit::Object* pending = scene.selection.alreadySelected;
            scene.selection.alreadySelected = nullptr;
            auto& list = scene.selection.objects;
            const auto found = std::find_if(list.begin(), list.end(),
                                            [pending](const Edit::ObjectPtr& o) { return o.get() == pending; });
            if (found != list.end()) {
                (*found)->selected = false;
                list.erase(found);
                procPaint();
            }
        }
        endDrag();
    } else {
        dragMode = DragNone;
    }
    // This follows endDrag, which needs the selection still matching the stored edge frames.
    if (checkSelection)
        editService_->clearSelectObjectByClick(this);
    if (realDrag)
        if (Event::EventService* events = eventService())
            events->notify<Event::EventList::ObjectChanged>(Event::ObjectPointer{});
    dragged = false;
}

// Closes an edit drag. After an edge drag, objects whose first effect has the input role are told
// through that effect, with the edge's frame before the drag as the argument.
void EditLayerObjectControl::endDrag()
{
    Edit::Scene& scene = *editService_->currentScene();
    // The objects and stored frames are paired by index, so a selection whose size has changed
    // since the press is left out.
    if ((dragMode == DragLeftEdge || dragMode == DragRightEdge) && dragged &&
        scene.selection.objects.size() == edgeFrames.size()) {
        Edit::UpdateSection edit(editService_);
        edit.updateLayer = true;
        for (size_t i = 0; i < edgeFrames.size(); ++i) {
            const Edit::ObjectPtr& object = scene.selection.objects[i];
            if (object->effects.empty() || object->effects.front()->role != Effect::RoleInput)
                continue;
            Effect::EffectEvent event;
            event.code = dragMode == DragLeftEdge ? Effect::EffectEvent::BeginDragged : Effect::EffectEvent::EndDragged;
            event.edit = &edit;
            event.object = object.get();
            event.effect = object->effects.front();
            event.argument = edgeFrames[i];
            object->effects.front()->notifyEvent(event);
        }
    }
    // The gesture is closed after the events, so changes the effects make in response come before
    // the end of the drag's undo step.
    if (dragMode >= DragMove && dragMode <= DragSection)
        editService_->typedEdits.closeGesture(this);
    dragMode = DragNone;
    rangeSelection.clear();
    edgeFrames.clear();
    if (Window::ToolTips::isShown())
        Window::ToolTips::hide();
}

} // namespace Component
