// Object commands that cut: cut to the clipboard, cut of a frame range,
// selecting a frame range for cutting, trimming, and closing the gaps.
#include "edit/EditCommand.h"

#include "edit/EditService.h"
#include "edit/Group.h"
#include "edit/ObjectList.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <map>

namespace Edit {

namespace {
// Frame 0 is a valid bound, so only a negative value means that no range is selected.
bool hasFrameSelection(const Scene& scene)
{
    return scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0;
}
} // namespace

// Takes the removed ranges from the clipboard copies, which keep the layer and frames of what was
// cut. It therefore fits only after a cut has filled the clipboard, and before anything else
// replaces its content.
std::vector<EditCommand::RemovedRange> EditCommand::clipboardRanges() const
{
    std::vector<RemovedRange> ranges;
    for (const ObjectPtr& copy : service_.objectClipboard.objects)
        ranges.push_back({copy->layer, copy->start, copy->end});
    return ranges;
}

// Splits the object at e, the first frame of the range, and at g, the first frame after it. For an
// object at 10..50 with e=20 and g=31, the head is 10..19, the middle 20..30 and the tail 31..50.
// The object itself is left for the caller to take off. True with no pieces means that neither cut
// falls inside it; false means that a split failed.
bool EditCommand::cutPieces(UpdateSection& edit, const ObjectPtr& object, int e, int g, Pieces& pieces)
{
    // A cut at the object's first frame would leave an empty piece before it, so start must be
    // less than the cut. A cut at the last frame is allowed and splits off one frame.
    const bool a = object->start < e && e <= object->end;
    const bool b = object->start < g && g <= object->end;
    pieces = {};
    if (a && b) {
        ObjectPtr rest;
        // The part from e onwards is only an intermediate result: the second split divides it into
        // middle and tail, after which it is dropped.
        if (!splitInto(edit, object, e, pieces.head, rest))
            return false;
        if (!splitInto(edit, rest, g, pieces.middle, pieces.tail)) {
            // The first split succeeded, so its two pieces must go again, or they would remain
            // beside the uncut object.
            dropPiece(pieces.head);
            dropPiece(rest);
            pieces = {};
            return false;
        }
        dropPiece(rest);
        return true;
    }
    if (a)
        return splitInto(edit, object, e, pieces.head, pieces.middle);
    if (b)
        return splitInto(edit, object, g, pieces.middle, pieces.tail);
    return true;
}

// Moves the objects behind removed ranges to the left, layer by layer. What filled the ranges must
// already be taken off. With 10..19 and 40..49 removed, an object at 25..30 moves by 10 to 15..20,
// and one at 60..70 by 20 to 40..50.
void EditCommand::closeGaps(const std::vector<RemovedRange>& ranges)
{
    Scene& current = scene();
    // The search by end frame below needs sorted slots without the entries just taken off.
    current.updateLayers();
    std::map<int, std::vector<RemovedRange>> perLayer;
    for (const RemovedRange& range : ranges)
        perLayer[range.layer].push_back(range);
    Undo::UndoService* undo = service_.undoService();
    for (auto& [layer, list] : perLayer) {
        LayerObjectList* slot = current.findLayer(layer);
        if (!slot)
            continue;
        std::sort(list.begin(), list.end(),
                  [](const RemovedRange& x, const RemovedRange& y) { return x.start < y.start; });
        // The list has at least one entry, since a layer enters the map only together with a
        // range. The shift is negative and grows with each further range passed.
        int shift = -(list[0].end - list[0].start + 1);
        size_t further = 1;
        for (size_t i = slot->lowerBoundByEnd(list[0].end); i < slot->objects.size(); ++i) {
            const ObjectPtr& object = slot->objects[i];
            // The comparison uses the object's end before its own move, because the ranges are
            // given in the old frames too.
            while (further < list.size() && list[further].end < object->end) {
                shift -= list[further].end - list[further].start + 1;
                ++further;
            }
            if (undo)
                undo->pushObjectUpdate(object);
            object->start += shift;
            object->end += shift;
            // The slot is only marked here; sorting it inside the loop would disturb the index
            // that walks over it.
            slot->needSort = true;
            if (object->hasLayerRange)
                slot->needRangeIndex = true;
        }
    }
}

// With a frame range selected, only the parts inside it are cut, by cutRangeObject; otherwise
// whole objects go.
void EditCommand::cutObject(bool closeGap)
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.empty())
        return;
    const int count = static_cast<int>(targets.size());
    if (hasFrameSelection(scene())) {
        System::Log::info("Edit::EditCommand::cutObject", "cut range object num=%d", count);
        cutRangeObject(closeGap);
        return;
    }
    System::Log::info("Edit::EditCommand::cutObject", "cut object num=%d", count);
    // Copying must come before the objects are taken off, and closeGaps later reads its ranges
    // from these copies.
    copyObject();
    UpdateSection edit(&service_);
    edit.resetSettingSection = edit.updateLayer = edit.notifyObject = edit.refreshTimeSetting = true;
    edit.beginUndo();
    for (const ObjectPtr& object : targets)
        takeOff(object);
    if (closeGap)
        closeGaps(clipboardRanges());
    clearSelection();
}

// Adds the objects that touch the selected range on unlocked layers to the selection, then cuts
// through cutObject.
void EditCommand::cutSelectRange(bool closeGap)
{
    Scene& current = scene();
    if (current.frameSelectionStart < 0)
        return;
    const int first = current.frameSelectionStart;
    const int last = current.frameSelectionEnd;
    for (int i = 0; i <= current.highestLayer && i < current.layerCount(); ++i) {
        const LayerObjectList& slot = *current.layers[i];
        if (slot.layer->lock)
            continue;
        // Leaving the loop at the first object behind the range relies on the slot being sorted by
        // start.
        for (const ObjectPtr& object : slot.objects) {
            if (object->start > last)
                break;
            // Objects already selected are skipped, so they do not enter the selection list twice.
            if (object->end < first || object->selected || object->layer != i)
                continue;
            object->selected = true;
            current.selection.objects.push_back(object);
            current.selection.maxLayer = std::max(current.selection.maxLayer, object->layer);
            if (object->hasLayerRange)
                current.selection.hasLayerRange = true;
        }
    }
    cutObject(closeGap);
}

// Cuts the frames from e up to, but not including, g out of each target. The middle goes to the
// clipboard, while head and tail stay in the scene as objects in place of the original.
void EditCommand::cutRangeObject(bool closeGap)
{
    Scene& current = scene();
    const std::vector<ObjectPtr> targets = getTargets();
    if (!hasFrameSelection(current) || targets.empty())
        return;
    const int e = current.frameSelectionStart;
    const int g = current.frameSelectionEnd + 1;
    ObjectList& clipboard = service_.objectClipboard;
    clipboard.clear();
    UpdateSection edit(&service_);
    edit.resetSettingSection = edit.updateLayer = edit.notifyObject = edit.refreshTimeSetting = true;
    edit.beginUndo();
    for (const ObjectPtr& object : targets) {
        Pieces pieces;
        if (!cutPieces(edit, object, e, g, pieces))
            continue;
        if (!pieces.middle) {
            // Untouched, or lying wholly inside the range.
            if (e <= object->start && object->end < g) {
                clipboard.pushObject(*object);
                takeOff(object);
            }
            continue;
        }
        ObjectPtr focus;
        // If both pieces exist, the tail comes last and so receives the focus.
        for (const ObjectPtr& kept : {pieces.head, pieces.tail}) {
            if (!kept)
                continue;
            keepPiece(edit, kept, object, object->group());
            focus = kept;
        }
        // The copy is made before the piece is dropped.
        clipboard.pushObject(*pieces.middle);
        dropPiece(pieces.middle);
        takeOff(object);
        if (current.focusObject == object && focus) {
            current.focusObject = focus;
            edit.notifyFocusObject = true;
        }
    }
    clearSelection();
    if (!closeGap)
        return;
    closeGaps(clipboardRanges());
    const int c = current.cursorFrame;
    if (c > e) {
        // With e=20 and g=30, a cursor at 50 moves to 40, and one inside the range, such as 25,
        // goes to 20. Frame 30 takes the second branch and gives 20 as well, the same as 30 - 10.
        const int moved = c > g ? c - (g - e) : e;
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // permit.
        current.cursorFrame = std::clamp(moved, 0, std::max(current.lastFrame, 0));
        edit.notifyCurrentFrame = true;
    }
    resetFrameSelection();
}

// The reverse of cutRangeObject: the middle stays and the ends go to the clipboard. A middle that
// lost its head is then moved back to the old start. An object at 10..50 trimmed to 20..30 ends up
// at 10..20.
void EditCommand::trimObject()
{
    Scene& current = scene();
    const std::vector<ObjectPtr> targets = getTargets();
    if (!hasFrameSelection(current) || targets.empty())
        return;
    System::Log::info("Edit::EditCommand::trimObject", "clip object num=%d", static_cast<int>(targets.size()));
    const int e = current.frameSelectionStart;
    const int g = current.frameSelectionEnd + 1;
    ObjectList& clipboard = service_.objectClipboard;
    clipboard.clear();
    UpdateSection edit(&service_);
    edit.updateLayer = edit.resetSettingSection = edit.notifyObject = edit.refreshTimeSetting = true;
    edit.beginUndo();
    std::vector<RemovedRange> remembered;
    for (const ObjectPtr& object : targets) {
        // Only a cut head displaces the start; without one the middle already begins where the
        // object did.
        const bool cutsHead = object->start < e && e <= object->end;
        const RemovedRange where{object->layer, object->start, object->end};
        Pieces pieces;
        // Objects wholly inside or outside the range have no middle piece and stay as they are.
        if (!cutPieces(edit, object, e, g, pieces) || !pieces.middle)
            continue;
        if (cutsHead)
            remembered.push_back(where);
        keepPiece(edit, pieces.middle, object, object->group());
        for (const ObjectPtr& cut : {pieces.head, pieces.tail}) {
            if (!cut)
                continue;
            clipboard.pushObject(*cut);
            dropPiece(cut);
        }
        takeOff(object);
        if (current.focusObject == object) {
            current.focusObject = pieces.middle;
            edit.notifyFocusObject = true;
        }
    }
    clearSelection();
    // The slots must be in order before the kept pieces are looked up by their old frames.
    current.updateLayers();
    Undo::UndoService* undo = service_.undoService();
    for (const RemovedRange& where : remembered) {
        LayerObjectList* slot = current.findLayer(where.layer);
        if (!slot)
            continue;
        const ObjectPtr object = slot->findNearestObject(where.start, where.end);
        if (!object)
            continue;
        if (undo)
            undo->pushObjectUpdate(object);
        const int shift = where.start - object->start;
        object->start += shift;
        object->end += shift;
        slot->needSort = true;
        if (object->hasLayerRange)
            slot->needRangeIndex = true;
    }
    resetFrameSelection();
}

} // namespace Edit
