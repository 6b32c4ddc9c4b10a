// Object commands: targets, shared steps, delete, split, copy, paste and
// duplicate.
#include "edit/EditCommand.h"

#include "edit/EditService.h"
#include "edit/Group.h"
#include "edit/GroupNumberMap.h"
#include "edit/ObjectList.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <algorithm>

namespace Edit {

// Requires a current scene, as the pointer is dereferenced directly.
Scene& EditCommand::scene() const
{
    return *service_.currentScene();
}

// A selection that is not empty decides alone: if all its objects have left their layers the
// result is empty, and the focus object is not tried. The list is a copy, so callers may clear the
// selection or move the focus while they walk it.
std::vector<ObjectPtr> EditCommand::getTargets() const
{
    const Scene& current = scene();
    std::vector<ObjectPtr> targets;
    if (!current.selection.empty()) {
        for (const ObjectPtr& object : current.selection.objects)
            if (object->layer >= 0)
                targets.push_back(object);
    } else if (current.focusObject && current.focusObject->layer >= 0) {
        targets.push_back(current.focusObject);
    }
    return targets;
}

void EditCommand::pushDelete(const ObjectPtr& object)
{
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectDelete(object);
}

// The record comes first because dropPiece overwrites the layer with -1, and undo has to see the
// object while it still stands there.
void EditCommand::takeOff(const ObjectPtr& object)
{
    pushDelete(object);
    dropPiece(object);
}

void EditCommand::dropPiece(const ObjectPtr& piece)
{
    // The layer's list is looked up before the layer number is lost. The object is not erased
    // here; needPurge leaves that to a later pass over the list.
    if (LayerObjectList* slot = scene().findLayer(piece->layer)) {
        slot->needPurge = true;
        if (piece->hasLayerRange)
            slot->needRangeIndex = true;
    }
    piece->layer = -1;
}

// Both pieces start with the full range of the object, and Object::split shares out the content.
// The object itself stays on its layer, so the caller takes it off once the pieces are kept.
bool EditCommand::splitInto(UpdateSection& edit, const ObjectPtr& object, int frame, ObjectPtr& left,
                            ObjectPtr& right)
{
    Scene& current = scene();
    left = current.createObject(object->layer, object->start, object->end);
    right = current.createObject(object->layer, object->start, object->end);
    if (!object->split(frame, *left, *right, current)) {
        dropPiece(left);
        dropPiece(right);
        left.reset();
        right.reset();
        return false;
    }
    // Checked after the split, since only then do the pieces hold the effects that decide whether
    // they have a layer range.
    for (const ObjectPtr& piece : {left, right})
        if (piece->hasLayerRange)
            current.layers[piece->layer]->needRangeIndex = true;
    tellPiece(edit, left, *object);
    tellPiece(edit, right, *object);
    return true;
}

void EditCommand::tellPiece(UpdateSection& edit, const ObjectPtr& piece, const Object& source)
{
    if (piece->effects.empty() || piece->effects[0]->role != Effect::RoleInput)
        return;
    // The frames of the object the piece came from: media inputs keep the
    // same media time at the same frame.
    Effect::ObjectFrameState frames;
    frames.frameBegin = source.start;
    frames.frameEnd = source.end;
    // Section starts are offsets from the object's start: with start 100 and offset 20 the event
    // reports frame 120.
    for (int offset : source.sectionStarts)
        frames.sectionFrames.push_back(source.start + offset);
    Effect::EffectEvent event;
    event.code = Effect::EffectEvent::FramesChanged;
    event.edit = &edit;
    event.object = piece.get();
    event.effect = piece->effects[0];
    // The argument points to a local, so it is valid only during notifyEvent.
    event.argument = static_cast<const Effect::ObjectFrameState*>(&frames);
    piece->effects[0]->notifyEvent(event);
}

void EditCommand::keepPiece(UpdateSection& edit, const ObjectPtr& piece, const ObjectPtr& source,
                            const std::shared_ptr<Group>& group)
{
    Undo::UndoService* undo = service_.undoService();
    if (undo)
        undo->pushObjectCreate(piece);
    // Without a group the piece's membership is left alone. With one, the old membership is
    // recorded before leaveGroup and joinGroup change it.
    if (group) {
        if (undo)
            undo->pushObjectGroup(piece);
        piece->leaveGroup();
        piece->joinGroup(group);
    }
}

void EditCommand::clearSelection()
{
    Selection& selection = scene().selection;
    if (!selection.empty())
        selection.clear();
}

void EditCommand::resetFrameSelection()
{
    Scene& current = scene();
    // -1 at both ends means no range; returning here spares listeners a notification without a
    // change.
    if (current.frameSelectionStart == -1 && current.frameSelectionEnd == -1)
        return;
    current.frameSelectionStart = current.frameSelectionEnd = -1;
    service_.notifyFrameSelection(-1, -1);
}

void EditCommand::deleteObject()
{
    const std::vector<ObjectPtr> targets = getTargets();
    // Leaving before the UpdateSection exists means that a command without targets opens no undo
    // step.
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::deleteObject", "delete object num=%d", static_cast<int>(targets.size()));
    UpdateSection edit(&service_);
    edit.updateLayer = edit.notifyObject = edit.refreshTimeSetting = true;
    edit.beginUndo();
    for (const ObjectPtr& object : targets)
        takeOff(object);
    clearSelection();
}

void EditCommand::splitObject(int frame)
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::splitObject", "split object num=%d frame=%d",
                      static_cast<int>(targets.size()), frame);
    UpdateSection edit(&service_);
    edit.updateLayer = edit.notifyObject = edit.refreshTimeSetting = true;
    edit.beginUndo();
    Scene& current = scene();
    Undo::UndoService* undo = service_.undoService();
    // Two maps keep the halves apart: the left pieces of a group are joined in one new group and
    // the right pieces in another.
    GroupNumberMap leftGroups;
    GroupNumberMap rightGroups;
    for (const ObjectPtr& object : targets) {
        // The right piece begins at the frame, so both sides need at least one frame. An object on
        // 10 to 19 can be split at 11 up to 19, but not at 10 or 20.
        if (!(object->start < frame && frame <= object->end))
            continue;
        ObjectPtr left;
        ObjectPtr right;
        if (!splitInto(edit, object, frame, left, right))
            continue;
        if (undo) {
            undo->pushObjectCreate(left);
            undo->pushObjectCreate(right);
        }
        if (object->group()) {
            if (undo)
                undo->pushObjectGroup(left);
            left->joinGroup(leftGroups.remap(object->group()));
            if (undo)
                undo->pushObjectGroup(right);
            right->joinGroup(rightGroups.remap(object->group()));
        }
        takeOff(object);
        // The focus must not stay on an object that has just left its layer, so it passes to the
        // right piece.
        if (current.focusObject == object && current.focusObject != right) {
            current.focusObject = right;
            edit.notifyFocusObject = true;
        }
    }
}

void EditCommand::copyObject()
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::copyObject", "copy object num=%d", static_cast<int>(targets.size()));
    ObjectList& clipboard = service_.objectClipboard;
    // Reached only with targets, so copying nothing keeps the earlier clipboard content.
    clipboard.clear();
    for (const ObjectPtr& object : targets)
        clipboard.pushObject(*object);
}

void EditCommand::pasteObject()
{
    const Scene& current = scene();
    pasteObject(current.cursorLayer, current.cursorFrame);
}

void EditCommand::pasteObject(int layer, int frame)
{
    ObjectList& clipboard = service_.objectClipboard;
    if (clipboard.empty())
        return;
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d", static_cast<int>(clipboard.size()));
    clipboard.calcRange();
    // The offsets bring the lowest layer and earliest start of the clipboard to the given place.
    // With minLayer 2 and minStart 100, pasting at layer 5, frame 30 gives dl = 3 and df = -70.
    // calcRange has to run first, as it supplies these minimums.
    const int dl = layer - clipboard.minLayer;
    int df = frame - clipboard.minStart;
    // df only grows, past one blocking object at a time.
    while (!clipboard.canPlace(scene(), dl, df)) {
    }
    clipboard.pasteAt(service_, dl, df, false);
}

void EditCommand::duplicateObject()
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::duplicateObject", "duplicate object num=%d",
                      static_cast<int>(targets.size()));
    // A list of its own leaves the user's clipboard untouched.
    ObjectList list;
    for (const ObjectPtr& object : targets)
        list.pushObject(*object);
    list.calcRange();
    // The search begins with the copy's lowest layer on the source's highest: for layers 2 to 4,
    // dl starts at 2. Only layers are searched; the frame offset stays 0.
    int dl = list.maxLayer - list.minLayer;
    // Layers beyond the used ones are empty, so dl stops growing there.
    while (!list.canPlaceAtLayer(scene(), dl)) {
    }
    list.pasteAt(service_, dl, 0, false);
}

} // namespace Edit
