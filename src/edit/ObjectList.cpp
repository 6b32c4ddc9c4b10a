/*
 * Keeps detached copies of objects and puts them into a scene. Objects enter through pushObject,
 * calcRange then derives the bounds, and the two fit tests compare those bounds with the scene's
 * layers while adjusting the caller's offset. pasteToScene finally creates new scene objects from
 * the copies, which stay in the list. The per-layer bounds are the shared state: both fit tests
 * read only them, so with an empty map they report a fit whatever the list holds.
 */
#include "edit/ObjectList.h"

#include "edit/EditService.h"
#include "edit/GroupNumberMap.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "undo/UndoService.h"

#include <algorithm>

namespace Edit {

void ObjectList::clear()
{
    objects.clear();
    perLayer.clear();
    minLayer = maxLayer = minStart = maxEnd = 0;
}

// The bounds are not updated here, so calcRange has to run after the last push and before a fit
// test.
void ObjectList::pushObject(const Object& source)
{
    auto copy = std::make_shared<Object>(source.layer, source.start, source.end);
    copy->effectService = source.effectService;
    copy->clipping = source.clipping;
    copy->camera = source.camera;
    copy->sectionStarts = source.sectionStarts;
    source.copyEffects(*copy);
    copy->holdGroup(source.group());
    objects.push_back(std::move(copy));
}

// Each layer gets one span from its earliest start to its latest end, gaps included: objects at 10
// to 19 and 30 to 39 on one layer give 10 to 39.
void ObjectList::calcRange()
{
    perLayer.clear();
    if (objects.empty()) {
        minLayer = maxLayer = minStart = maxEnd = 0;
        return;
    }
    const Object& head = *objects.front();
    minLayer = maxLayer = head.layer;
    minStart = head.start;
    maxEnd = head.end;
    for (const ObjectPtr& object : objects) {
        auto it = perLayer.find(object->layer);
        if (it != perLayer.end()) {
            it->second.min = std::min(it->second.min, object->start);
            it->second.max = std::max(it->second.max, object->end);
        } else {
            // The layer bounds can only change when a layer is met for the first time, so they are
            // updated in this branch alone.
            perLayer.emplace(object->layer, Range{object->start, object->end});
            minLayer = std::min(minLayer, object->layer);
            maxLayer = std::max(maxLayer, object->layer);
        }
        minStart = std::min(minStart, object->start);
        maxEnd = std::max(maxEnd, object->end);
    }
}

// Frame ends are inclusive. With objects at 0 to 9 and 20 to 29, a request for 12 to 25 finds the
// second, whose end 29 is not before 12. A request for 10 to 15 finds the first, which ends at 9,
// so the span is free.
const Object* ObjectList::findBlocking(const Scene& scene, int layer, int first, int last)
{
    const LayerObjectList& slot = scene.getLayer(layer);
    // Objects of a slot do not overlap: when the last one starting at or
    // before `last` ends before `first`, so do all earlier ones.
    const size_t i = slot.upperBoundByStart(last);
    if (i == 0)
        return nullptr;
    const Object* candidate = slot.objects[i - 1].get();
    return candidate->end >= first ? candidate : nullptr;
}

bool ObjectList::canPlace(const Scene& scene, int dl, int& df) const
{
    for (const auto& [layer, range] : perLayer) {
        if (const Object* blocking = findBlocking(scene, layer + dl, range.min + df, range.max + df)) {
            // The new offset starts this layer's span right behind the obstacle: a span starting
            // at 10 and an obstacle ending at 49 give 40, so the span starts at 50. The offset
            // always grows, but layers passed earlier were tested with the old one, so the caller
            // has to ask again.
            df = blocking->end - range.min + 1;
            return false;
        }
    }
    return true;
}

bool ObjectList::canPlaceAtLayer(const Scene& scene, int& dl) const
{
    for (const auto& [layer, range] : perLayer) {
        if (findBlocking(scene, layer + dl, range.min, range.max)) {
            ++dl;
            return false;
        }
    }
    return true;
}

ObjectPtr ObjectList::pasteToScene(UpdateSection& edit, int dl, int df, bool focus)
{
    // Opened before the loop pushes its first undo record.
    edit.beginUndo();
    Undo::UndoService* undo = edit.editService->undoService();
    Scene& scene = *edit.scene;
    GroupNumberMap groups;
    ObjectPtr first;
    for (const ObjectPtr& source : objects) {
        ObjectPtr object = scene.createObject(source->layer + dl, source->start + df, source->end + df);
        object->effectService = source->effectService;
        object->clipping = source->clipping;
        object->camera = source->camera;
        object->sectionStarts = source->sectionStarts;
        // Copies of the clipboard hold no name; objects read from an alias
        // file keep the one the file gave them.
        object->name = source->name;
        if (undo)
            undo->pushObjectCreate(object);
        source->copyEffects(*object);
        if (object->hasLayerRange)
            scene.layers[object->layer]->needRangeIndex = true;
        if (source->group()) {
            // The record is pushed before joinGroup changes the object's group.
            if (undo)
                undo->pushObjectGroup(object);
            object->joinGroup(groups.remap(source->group()));
        }
        if (!first) {
            first = object;
            // Only the first new object can take the focus, and the notification is requested only
            // if the focus really moves.
            if (focus && scene.focusObject != object) {
                scene.focusObject = object;
                edit.notifyFocusObject = true;
            }
        }
    }
    // Another fit test needs a new calcRange first.
    perLayer.clear();
    return first;
}

ObjectPtr ObjectList::pasteAt(EditService& service, int dl, int df, bool focus)
{
    UpdateSection edit(&service);
    edit.updateLayer = edit.notifyObject = edit.refreshTimeSetting = true;
    return pasteToScene(edit, dl, df, focus);
}

} // namespace Edit
