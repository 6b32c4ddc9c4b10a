// Commands on the properties of objects and layers: name, group, effects,
// enabled and locked flags, movement settings of number items, and the lock
// and hide flags of the current layer.
#include "edit/EditCommand.h"

#include "edit/DialogText.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/FileSections.h"
#include "edit/Group.h"
#include "edit/ObjectQueries.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/Translation.h"
#include "system/Strings.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <cmath>

namespace Edit {

namespace {

// A negative layer marks an object that stands on no layer. The commands here refuse such objects,
// and null, before they open a transaction.
bool standsOnLayer(const ObjectPtr& object)
{
    return object && object->layer >= 0;
}

// Whether the item is one of the object's effects' items: items of other
// objects must not change inside this object's undo records.
bool ownsItem(const Object& object, const Effect::EffectItem* item)
{
    for (const Object::EffectPtr& effect : object.effects)
        if (effect && std::find(effect->items.begin(), effect->items.end(), item) != effect->items.end())
            return true;
    return false;
}

// A chain change may add or drop a control effect that acts on a layer
// range; the slot's range index must follow.
void markRangeChange(UpdateSection& edit, const Object& object, bool hadLayerRange)
{
    // The state before and after both count: a range that was dropped must leave the index just as
    // a new one must enter it.
    if (!hadLayerRange && !object.hasLayerRange)
        return;
    if (LayerObjectList* slot = edit.scene->findLayer(object.layer)) {
        slot->needRangeIndex = true;
        edit.updateLayer = true;
    }
}

} // namespace

void EditCommand::renameObject(const ObjectPtr& object)
{
    if (!standsOnLayer(object))
        return;
    CommandDialogLink* dialog = service_.commandLinks.dialog;
    if (!dialog)
        return;
    // The dialog edits a copy, so cancelling or a refused text leaves the object's name alone.
    std::wstring text = object->name;
    if (!dialog->inputText(translateDialogText(L"オブジェクト名を変更"), text))
        return;
    // A line break would split the line of the project file.
    if (System::String::hasLineBreak(text)) {
        System::Log::warn("Edit::EditCommand::renameObject", "%s", "object name contains a line break.");
        return;
    }
    // Tested a second time because the object may have left its layer while the dialog was open.
    if (!standsOnLayer(object))
        return;
    System::Log::info("Edit::EditCommand::renameObject", "rename object layer=%d frame=%d", object->layer,
                      object->start);
    // The transaction opens only after the dialog has closed and the text is accepted, so a
    // cancelled rename leaves no undo step.
    UpdateSection edit(&service_);
    edit.notifyObject = edit.refreshTimeSetting = true;
    edit.beginUndo();
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectUpdate(object);
    object->name = text;
}

// Puts the targets into one new group. With fewer than two selected objects there is nothing to
// join, and the command ends without a transaction.
void EditCommand::setGroup()
{
    if (scene().selection.objects.size() < 2)
        return;
    const std::vector<ObjectPtr> objects = getTargets();
    System::Log::info("Edit::EditCommand::setGroup", "set group object num=%d", static_cast<int>(objects.size()));
    UpdateSection edit(&service_);
    edit.beginUndo();
    Undo::UndoService* undo = service_.undoService();
    const std::shared_ptr<Group> group = Group::create();
    for (const ObjectPtr& object : objects) {
        // Recorded while the object still belongs to its former group, which undo has to bring
        // back.
        if (undo)
            undo->pushObjectGroup(object);
        // The former group is left first, so the object does not stay a member of two groups.
        object->leaveGroup();
        object->joinGroup(group);
    }
}

void EditCommand::clearGroup()
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::clearGroup", "%s", "clear group object");
    UpdateSection edit(&service_);
    edit.beginUndo();
    Undo::UndoService* undo = service_.undoService();
    for (const ObjectPtr& object : targets) {
        if (undo)
            undo->pushObjectGroup(object);
        object->leaveGroup();
    }
}

// Adds the named effect to the object and to its counterparts in the selection. With a reference,
// the counterparts are the objects that have a corresponding effect, and each receives the new
// effect relative to its own one. With replace set, that corresponding effect is removed
// afterwards, so the new one takes its place. Without a reference, replace has no effect.
void EditCommand::setEffect(const ObjectPtr& object, const std::wstring& effectName, const Object::EffectPtr& reference,
                            bool replace)
{
    if (!standsOnLayer(object))
        return;
    // A reference from another object's chain could not serve as a position here, so the command
    // refuses it.
    if (reference && std::find(object->effects.begin(), object->effects.end(), reference) == object->effects.end())
        return;
    System::Log::info("Edit::EditCommand::setEffect", L"set effect [%ls] layer=%d frame=%d", effectName.c_str(),
                      object->layer, object->start);
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    const std::vector<ObjectPtr>& selection = edit.scene->selection.objects;
    // The object itself comes first in the list, so it is changed before its counterparts.
    std::vector<ObjectEffectPair> changing{{object, reference}};
    const std::vector<ObjectEffectPair> others =
        reference ? findSameEffectsInObjects(selection, *object, reference) : findSameObjects(selection, *object);
    changing.insert(changing.end(), others.begin(), others.end());
    Undo::UndoService* undo = service_.undoService();
    // An error of the chain rules ends the command; what changed before it
    // stays, recorded.
    for (const auto& [target, corresponding] : changing) {
        if (!standsOnLayer(target))
            continue;
        // Read before the chain changes, since adding or removing an effect may alter the flag
        // that markRangeChange compares.
        const bool hadLayerRange = target->hasLayerRange;
        if (undo)
            undo->pushObjectEffect(target);
        // Adding comes before removing because the corresponding effect is the position for the
        // new one and must still be in the chain.
        target->addEffectFromDefine(effectName, corresponding);
        if (replace && corresponding)
            target->removeEffect(corresponding);
        EffectManager(*target).updateOutputEffect();
        markRangeChange(edit, *target, hadLayerRange);
    }
}

// Removes the effect from this one object only; unlike setEffect, it does not reach out to the
// rest of the selection. Null, or an effect that is not in the object's chain, leaves everything
// unchanged.
void EditCommand::removeEffect(const ObjectPtr& object, const Object::EffectPtr& effect)
{
    if (!standsOnLayer(object) || !effect
        || std::find(object->effects.begin(), object->effects.end(), effect) == object->effects.end())
        return;
    System::Log::info("Edit::EditCommand::removeEffect", L"remove effect [%ls] layer=%d frame=%d",
                      effect->name ? effect->name : L"", object->layer, object->start);
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    const bool hadLayerRange = object->hasLayerRange;
    // The chain is recorded whole, before the effect leaves it.
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectEffect(object);
    object->removeEffect(effect);
    markRangeChange(edit, *object, hadLayerRange);
}

// Decides which objects a click on one of them is meant for. With Ctrl held and the object among
// the targets, it is all targets; in other cases, also without a key link, it is the clicked
// object alone.
std::vector<ObjectPtr> EditCommand::clickedObjects(const ObjectPtr& object) const
{
    const KeyWatchLink* keys = service_.keyWatchLink();
    if (keys && keys->isControlKeyDown()) {
        std::vector<ObjectPtr> targets = getTargets();
        if (std::find(targets.begin(), targets.end(), object) != targets.end())
            return targets;
    }
    return {object};
}

// Extends the switch to the other targets when clickedObjects says so; the work is done in
// setEnableObject.
void EditCommand::setEnableSelectObject(const ObjectPtr& object, bool enable)
{
    setEnableObject(clickedObjects(object), enable);
}

void EditCommand::setEnableObject(const std::vector<ObjectPtr>& objects, bool enable)
{
    // The list is filtered before the transaction opens, so a call with nothing to change leaves
    // no undo step. Objects without effects are dropped because the loop below reads the first
    // entry of the chain.
    std::vector<ObjectPtr> changing;
    for (const ObjectPtr& object : objects)
        if (standsOnLayer(object) && !object->effects.empty())
            changing.push_back(object);
    if (changing.empty())
        return;
    System::Log::info("Edit::EditCommand::setEnableObject", "set enable effect num=%d enable=%d",
                      static_cast<int>(changing.size()), enable ? 1 : 0);
    UpdateSection edit(&service_);
    edit.refreshSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.notifyObject = true;
    edit.beginUndo();
    Undo::UndoService* undo = service_.undoService();
    // The effect stores the opposite of the argument: enable=true writes disabled=0. Each effect
    // is recorded on its own, directly before its flag changes.
    auto apply = [&](const Object::EffectPtr& effect) {
        if (!effect)
            return;
        if (undo)
            undo->pushEffectUpdate(effect);
        effect->disabled = enable ? 0 : 1;
    };
    for (const ObjectPtr& object : changing) {
        // A filter object is enabled as a whole; a media or control object
        // through its first effect.
        if (object->effects[0] && object->effects[0]->role == Effect::RoleFilter) {
            for (const Object::EffectPtr& effect : object->effects)
                apply(effect);
        } else {
            // The effects after the first keep their own flags, so switching the object off and on
            // again does not lose which of them were disabled.
            apply(object->effects[0]);
        }
    }
}

// Follows the same rule for Ctrl as setEnableSelectObject.
void EditCommand::setLockSelectObject(const ObjectPtr& object, bool lock)
{
    setLockObject(clickedObjects(object), lock);
}

// Sets the flag on the whole chain of each object, whatever the role of its first effect, unlike
// setEnableObject. The flag is set to the given value, not flipped, so objects in mixed states
// come out alike.
void EditCommand::setLockObject(const std::vector<ObjectPtr>& objects, bool lock)
{
    std::vector<ObjectPtr> changing;
    for (const ObjectPtr& object : objects)
        if (standsOnLayer(object))
            changing.push_back(object);
    if (changing.empty())
        return;
    System::Log::info("Edit::EditCommand::setLockObject", "set lock effect num=%d lock=%d",
                      static_cast<int>(changing.size()), lock ? 1 : 0);
    UpdateSection edit(&service_);
    edit.refreshSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.notifyObject = true;
    edit.beginUndo();
    Undo::UndoService* undo = service_.undoService();
    for (const ObjectPtr& object : changing)
        for (const Object::EffectPtr& effect : object->effects) {
            if (!effect)
                continue;
            // Recorded per effect, null entries excepted, before the flag is overwritten.
            if (undo)
                undo->pushEffectUpdate(effect);
            effect->locked = lock ? 1 : 0;
        }
}

// Gives the item new movement parameters, and the same ones to the other members if its group is
// linked. An item that does not belong to the object is refused, because the undo record covers
// this object only.
void EditCommand::setMovementSettings(const ObjectPtr& object, Effect::EffectItemNumber& item,
                                      const std::vector<double>& parameters)
{
    if (!standsOnLayer(object) || !ownsItem(*object, &item))
        return;
    System::Log::info("Edit::EditCommand::setMovementSettings", "set movement settings layer=%d frame=%d",
                      object->layer, object->start);
    // The list may be one of the items' own: copy it before any is changed.
    const std::vector<double> values = parameters;
    UpdateSection edit(&service_);
    edit.notifyObject = edit.refreshTimeSetting = true;
    edit.object = object;
    edit.beginUndo();
    // One record of the object covers all the members changed below.
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectSection(object);
    // Members of a linked group share their parameters, so writing to the item alone would make
    // them differ.
    if (item.group && item.group->linked) {
        // The list is compared by address, not by content: an item whose own list was passed in
        // already holds these values and needs no assignment.
        for (Effect::EffectItemNumber* member : item.group->members)
            if (member && &member->params.list() != &parameters)
                member->params = values;
    } else if (&item.params.list() != &parameters) {
        item.params = values;
    }
}

// Asks for the first parameter of the item's movement and hands the changed list to
// setMovementSettings, which opens the transaction. Further parameters are passed on unchanged.
void EditCommand::inputMovementSetting(const ObjectPtr& object, Effect::EffectItemNumber& item)
{
    if (!standsOnLayer(object) || !ownsItem(*object, &item) || !item.movement)
        return;
    CommandDialogLink* dialog = service_.commandLinks.dialog;
    if (!dialog)
        return;
    // The list as the movement expects it, without touching the item
    // outside a transaction.
    std::vector<double> parameters = item.params;
    // A list whose length does not match the movement is replaced by the defaults as a whole. If
    // the item holds one value and the movement defines two, both start from the defaults and the
    // first is then overwritten by the input.
    if (parameters.size() != item.movement->defaultParams.size())
        parameters = item.movement->defaultParams;
    // A movement without parameters has nothing to ask for, and the first entry is read next.
    if (parameters.empty())
        return;
    double value = parameters[0];
    // The two limits are those of a signed 32-bit integer, although the value itself is a double.
    constexpr double minimum = -2147483648.0;
    constexpr double maximum = 2147483647.0;
    const std::wstring title = Effect::translateEffectName(item.movement->name ? item.movement->name : L"");
    if (!dialog->inputNumber(title, translateDialogText(L"設定値"), value, minimum, maximum))
        return;
    // NaN compares false with both limits, so the range test alone would let it through; isfinite
    // stops it.
    if (!std::isfinite(value) || value < minimum || value > maximum) {
        System::Log::warn("Edit::EditCommand::inputMovementSetting", "%s", "movement setting out of range.");
        return;
    }
    parameters[0] = value;
    // The list passed here is a local copy, so its address differs from that of the items' own
    // lists and no item is skipped. Layer and ownership are tested again there, after the dialog.
    setMovementSettings(object, item, parameters);
}

// Flips the link of the group. When it is switched on, the members are brought in line with the
// given item; when it is switched off, they keep what they have. Group and item must both belong
// to the object, since its record is what undo restores.
void EditCommand::toggleMovementGroup(const ObjectPtr& object, Effect::EffectItemNumberGroup& group,
                                      Effect::EffectItemNumber& item)
{
    if (!standsOnLayer(object) || !ownsItem(*object, &group) || !ownsItem(*object, &item))
        return;
    System::Log::info("Edit::EditCommand::toggleMovementGroup", "toggle move group layer=%d frame=%d", object->layer,
                      object->start);
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    // Recorded before the flip, so the record precedes both the link and the members' movement
    // settings.
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectSection(object);
    const bool wasOn = group.linked != 0;
    group.linked = wasOn ? 0 : 1;
    // The item's own group is looked at after the flip, so a group that has just been linked
    // passes the test. An item without a movement has nothing to hand on.
    if (wasOn || !item.group || !item.group->linked || !item.movement)
        return;
    // The members move as one from now on: they take this item's movement.
    for (Effect::EffectItemNumber* member : item.group->members) {
        // The item is the source of the copy and needs no change.
        if (!member || member == &item)
            continue;
        member->movement = item.movement;
        member->flags = item.flags;
        member->params = item.params;
        member->curve = item.curve;
        // The values themselves are not copied, only brought to the needed number: one more than
        // sectionCount(), so a count of 3 gives 4 values.
        member->adjustValueCount(object->sectionCount() + 1);
    }
}

// Flips one flag of the layer under the cursor: lock if the argument is true, hide otherwise. The
// flag belongs to the layer record, and the objects on the layer are not touched.
void EditCommand::toggleLayerFlag(bool lock)
{
    Scene& current = scene();
    // A scene always keeps one slot; without any there is no layer to flip.
    if (current.layers.empty())
        return;
    // The cursor may stand below the last slot. With 5 slots and the cursor on layer 8, layer 4 is
    // changed.
    const int layer = std::clamp(current.cursorLayer, 0, current.layerCount() - 1);
    UpdateSection edit(&service_);
    edit.refreshTimeSetting = edit.notifyObject = edit.notifyObjectList = true;
    edit.beginUndo();
    const std::shared_ptr<Layer>& record = current.layers[layer]->layer;
    // The record must be taken before the flag flips, or undo would store the new state.
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushLayerUpdate(record);
    if (lock)
        record->lock = !record->lock;
    else
        record->hide = !record->hide;
}

// Flips only the lock flag; hide stays as it is.
void EditCommand::toggleLayerLock()
{
    toggleLayerFlag(true);
}

// Flips only the hide flag; lock stays as it is.
void EditCommand::toggleLayerHide()
{
    toggleLayerFlag(false);
}

} // namespace Edit
