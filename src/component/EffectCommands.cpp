/*
 * Changes the switches of an effect or an object as recorded edits. Each setter gives up on
 * missing arguments, writes its log line and passes runRecorded a change that records the present
 * state before overwriting it. runRecorded supplies what they share: the update section, its
 * refresh flags and the open undo step.
 */
#include "component/EffectCommands.h"

#include "edit/EditService.h"
#include "effect/EffectBase.h"
#include "system/Log.h"
#include "undo/UndoService.h"

namespace Component {

namespace {

constexpr uint8_t roleInput = 1;

// One recorded transaction on the object with the flags of the header's
// switches; `rebuild` for the object flags, which change the blocks.
template <typename Change>
void runRecorded(const Edit::ObjectPtr& object, bool rebuild, Change change)
{
    Edit::EditService* service = Edit::EditService::instance();
    Edit::UpdateSection edit(service);
    if (rebuild)
        edit.rebuildSetting = edit.refreshTextSetting = true;
    else
        edit.refreshSetting = true;
    // These flags, the object and the open undo step are all set before the change runs, so its
    // pushes land in that step. The section lives until the function returns and so spans the
    // change.
    edit.refreshTimeSetting = edit.refreshColorSetting = true;
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    change(service->undoService());
}

} // namespace

void setEnableEffect(const Edit::ObjectPtr& object, const std::shared_ptr<Effect::EffectBase>& effect, bool enable)
{
    if (!object || !effect)
        return;
    System::Log::info("Edit::EditCommand::setEnableEffect", L"set enable effect [%ls] layer=%d frame=%d enable=%d",
                      effect->name, object->layer, object->start, enable ? 1 : 0);
    // The undo service may be null; the flag is then still written, only without a record.
    runRecorded(object, false, [&](Undo::UndoService* undo) {
        if (undo)
            undo->pushEffectUpdate(effect);
        // The flag is stored inverted: enable true writes 0.
        effect->disabled = enable ? 0 : 1;
    });
}

void setLockEffect(const Edit::ObjectPtr& object, const std::shared_ptr<Effect::EffectBase>& effect, bool lock)
{
    if (!object || !effect)
        return;
    System::Log::info("Edit::EditCommand::setLockEffect", L"set lock effect [%ls] layer=%d frame=%d lock=%d",
                      effect->name, object->layer, object->start, lock ? 1 : 0);
    runRecorded(object, false, [&](Undo::UndoService* undo) {
        if (undo)
            undo->pushEffectUpdate(effect);
        effect->locked = lock ? 1 : 0;
        // The lock is passed on only from an effect with the input role, and to the second effect
        // in the list. The size test guards that index, so a lone input changes by itself. The
        // output is a separate effect and needs its own push before its write.
        if (effect->role == roleInput && object->effects.size() >= 2) {
            const auto& output = object->effects[1];
            if (undo)
                undo->pushEffectUpdate(output);
            output->locked = lock ? 1 : 0;
        }
    });
}

void setEnableClippingObject(const Edit::ObjectPtr& object, bool enable)
{
    if (!object)
        return;
    System::Log::info("Edit::EditCommand::setEnableClippingObject", "set enable clipping layer=%d frame=%d enable=%d",
                      object->layer, object->start, enable ? 1 : 0);
    runRecorded(object, true, [&](Undo::UndoService* undo) {
        if (undo)
            undo->pushObjectFlag(object);
        // Turning clipping off leaves the camera flag alone, so both can be off but this call
        // never leaves both on.
        object->clipping = enable;
        if (enable)
            object->camera = false;
    });
}

void setEnableCameraObject(const Edit::ObjectPtr& object, bool enable)
{
    if (!object)
        return;
    System::Log::info("Edit::EditCommand::setEnableCameraObject", "set enable camera layer=%d frame=%d enable=%d",
                      object->layer, object->start, enable ? 1 : 0);
    runRecorded(object, true, [&](Undo::UndoService* undo) {
        if (undo)
            undo->pushObjectFlag(object);
        object->camera = enable;
        if (enable)
            object->clipping = false;
    });
}

} // namespace Component
