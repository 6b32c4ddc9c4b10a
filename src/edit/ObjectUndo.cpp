/*
 * Moves recorded object state back into live objects. A record is filled by capture, compared in
 * pairs by commit, and written back by restore, which also sets flags on the transaction and marks
 * the affected layer slot for sorting, purging or a new range index. Slots are found through the
 * object's current layer number, so the order of marking and changing that number matters
 * throughout.
 */
#include "edit/ObjectUndo.h"

#include "edit/EffectAccess.h"
#include "edit/Group.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"

#include <algorithm>

namespace Edit {

namespace {

// Null when the transaction has no scene or the scene finds no such layer; callers then skip the
// marking.
LayerObjectList* slotOf(UpdateSection& edit, const Object& object)
{
    return edit.scene ? edit.scene->findLayer(object.layer) : nullptr;
}

void markSorted(UpdateSection& edit, const Object& object)
{
    if (LayerObjectList* slot = slotOf(edit, object)) {
        slot->needSort = true;
        if (object.hasLayerRange)
            slot->needRangeIndex = true;
    }
}

// Without a scene there is no slot to move between, so only the number changes.
void placeOnLayer(UpdateSection& edit, const ObjectPtr& object, int layer)
{
    if (edit.scene)
        edit.scene->setObjectLayer(object, layer);
    else
        object->layer = layer;
}

} // namespace

void ObjectUndoUpdate::capture(const Object& object)
{
    layer = object.layer;
    start = object.start;
    end = object.end;
    name = object.name;
    if (object.sectionStarts.empty())
        sections.reset();
    else
        sections = object.sectionStarts;
}

// Also trims the records: the section lists stay only if they have the same length and differ, as
// when 20 and 50 become 25 and 55. In all other cases both are dropped, and restore then leaves
// the object's sections alone.
bool ObjectUndoUpdate::commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after)
{
    if (before.sections && after.sections && before.sections->size() == after.sections->size()
        && *before.sections != *after.sections)
        return true;
    before.sections.reset();
    after.sections.reset();
    return before.start != after.start || before.end != after.end || before.layer != after.layer
        || before.name != after.name;
}

void ObjectUndoUpdate::restore(const ObjectPtr& object, UpdateSection& edit) const
{
    edit.updateLayer = edit.resetSettingSection = edit.refreshTimeSetting = true;
    object->start = start;
    object->end = end;
    // Marks the slot the object stands on now, so it must come before placeOnLayer changes the
    // layer.
    markSorted(edit, *object);
    if (layer != object->layer)
        placeOnLayer(edit, object, layer);
    if (object->name != name)
        object->name = name;
    if (sections)
        object->sectionStarts = *sections;
}

void ObjectUndoCreateDelete::restore(const ObjectPtr& object, UpdateSection& edit) const
{
    edit.updateLayer = true;
    // A recorded layer puts the object back there; -1 takes it off its layer.
    if (layer != -1) {
        placeOnLayer(edit, object, layer);
        return;
    }
    if (LayerObjectList* slot = slotOf(edit, *object)) {
        slot->needPurge = true;
        if (object->hasLayerRange)
            slot->needRangeIndex = true;
    }
    // An object that leaves its layer cannot stay selected: the commands
    // would act on it.
    if (object->selected && edit.scene) {
        auto& list = edit.scene->selection.objects;
        list.erase(std::remove(list.begin(), list.end(), object), list.end());
        object->selected = false;
    }
    // Comes last because slotOf above still needs the old layer number.
    object->layer = -1;
}

void ObjectUndoSection::restore(const ObjectPtr& object, UpdateSection& edit) const
{
    edit.resetSettingSection = edit.refreshTimeSetting = true;
    object->sectionStarts = sections;
}

void ObjectUndoGroup::restore(const ObjectPtr& object, UpdateSection& edit) const
{
    // The present group is left first in every case, so an empty record leaves the object
    // ungrouped.
    object->leaveGroup();
    if (group)
        object->joinGroup(group);
}

void ObjectUndoEffect::restore(const ObjectPtr& object, UpdateSection& edit) const
{
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
    // Compared before the flag is overwritten below.
    const bool rangeChanged = object->hasLayerRange != hasLayerRange;
    // Restores which effects are in the chain and their order. The record shares the effects, so
    // changes made inside one of them are not undone here.
    object->effects = effects;
    object->hasLayerRange = hasLayerRange;
    // The index is outdated if the flag flips either way, and may be if it stays set, since
    // another effect can now supply the range. Only a flag that was and stays false needs nothing.
    if (rangeChanged || hasLayerRange)
        if (LayerObjectList* slot = slotOf(edit, *object)) {
            slot->needRangeIndex = true;
            edit.updateLayer = true;
        }
}

void ObjectUndoFlag::restore(const ObjectPtr& object, UpdateSection& edit) const
{
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
    object->clipping = clipping;
    object->camera = camera;
}

void ObjectUndoLayerRange::capture(const Object& object)
{
    value = layerRangeValue(object);
}

void ObjectUndoLayerRange::restore(const ObjectPtr& object, UpdateSection& edit) const
{
    edit.updateLayer = edit.rebuildSetting = edit.refreshTimeSetting = true;
    edit.refreshColorSetting = edit.refreshTextSetting = true;
    // The index depends on the range value, so it is marked even though the object keeps its layer
    // and frames.
    if (LayerObjectList* slot = slotOf(edit, *object))
        slot->needRangeIndex = true;
    setLayerRangeValue(*object, value);
}

} // namespace Edit
