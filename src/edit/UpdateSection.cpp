#include "edit/UpdateSection.h"

#include "edit/EditService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <exception>

namespace Edit {

UpdateSection::UpdateSection(EditService* service) : editService(service)
{
    // What the controls changed before this command goes in before it, as
    // the steps the keys, clicks and gestures made.
    if (editService->isMainThread() && !editService->isLockedByThisThread())
        editService->typedEdits.settle();
    begin(Lock::Wait);
}

UpdateSection::UpdateSection(EditService* service, Lock lock) : editService(service)
{
    begin(lock);
}

void UpdateSection::begin(Lock lock)
{
    // The lock is not re-entrant: a nested transaction on the same thread
    // would wait for itself forever. Refuse it instead.
    if (editService->isLockedByThisThread())
        throw System::Exception::message("Edit::UpdateSection::UpdateSection", "edit transaction already open.");
    if (editService->playback_)
        editService->playback_->stop(false);
    if (lock == Lock::TryOnly) {
        if (!editService->editLock_.try_lock())
            return;
    } else {
        editService->lockForWrite();
    }
    editService->transactionCount_.fetch_add(1, std::memory_order_relaxed);
    lock_ = &editService->editLock_;
    editService->writer_.store(std::this_thread::get_id());
    scene = editService->currentScene_;
    if (editService->isMainThread())
        listenerOwner_.emplace();
}

UpdateSection::~UpdateSection()
{
    // A try that found the lock held began nothing.
    if (!lock_)
        return;
    // Every step runs even when a command threw, so the lock is always
    // released and the step committed with what was recorded; an error of
    // the end itself is logged, never thrown out of a destructor.
    try {
        finish();
    } catch (const std::exception& e) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s", e.what());
    } catch (...) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s", "unknown exception.");
    }
    unlock();
    scene.reset();
    object.reset();
    // Destroying the owner key removes every listener filed under it.
    listenerOwner_.reset();
    // Outside text the step's model operations held is asked about now that
    // the lock is free; on another thread it waits for the main thread's
    // next step, restricted meanwhile.
    if (!editService->isMainThread())
        return;
    try {
        ScriptTextGate::decideHeld(*editService);
    } catch (const std::exception& e) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s", e.what());
    }
}

void UpdateSection::beginUndo()
{
    if (recordUndo)
        return;
    recordUndo = true;
    Undo::UndoService* undo = editService->undoService_;
    if (!undo)
        return;
    // A gesture that holds a step open (a drag on the timeline, a slider)
    // already recorded the state from before it: this transaction adds its
    // records to that step, and the gesture commits it when it ends.
    if (undo->isStepOpen()) {
        joinedStep_ = true;
        return;
    }
    undo->openStep();
}

void UpdateSection::endUndoStep()
{
    if (recordUndo && !joinedStep_ && editService->undoService_)
        editService->undoService_->commit();
    recordUndo = false;
    joinedStep_ = false;
}

void UpdateSection::unlock()
{
    if (!lock_)
        return;
    editService->writer_.store(std::thread::id{});
    lock_->unlock();
    lock_ = nullptr;
}

void UpdateSection::finish()
{
    EditService& service = *editService;
    try {
        if (updateLayer && scene) {
            scene->updateLayers();
            if (scene->focusObject && scene->focusObject->layer == -1) {
                scene->focusObject.reset();
                notifyFocusObject = true;
            }
        }
    } catch (...) {
        if (recordUndo && !joinedStep_ && service.undoService_)
            service.undoService_->commit();
        throw;
    }
    const bool changed = recordUndo && !joinedStep_ && service.undoService_ && service.undoService_->commit();
    if (markModified_ && service.undoService_)
        service.undoService_->setModified(true);
    unlock();

    if (resetSettingSection && service.settingWindow_)
        service.settingWindow_->resetSection();
    if (rebuildSetting) {
        if (service.settingWindow_)
            service.settingWindow_->clearEffectSettings();
    } else if (refreshSetting && service.settingWindow_ && service.settingWindow_->hasTargetObject()) {
        service.settingWindow_->refreshEffectBlocks();
    }
    if (refreshTimeSetting && service.timeSettingWindow_) {
        TimeSettingWindowLink& window = *service.timeSettingWindow_;
        EffectItemTarget target = window.target();
        if (target.object && (!object || object == target.object)) {
            const auto& chain = target.object->effects;
            const bool alive = target.object->layer != -1
                && std::find(chain.begin(), chain.end(), target.effect) != chain.end() && window.acceptsItem(target);
            if (alive)
                window.setControlAnchors();
            else
                window.releaseTarget();
        }
    }
    if (refreshColorSetting && service.colorSettingWindow_)
        service.colorSettingWindow_->refreshColor();
    if (refreshTextSetting && service.textSettingWindow_) {
        TextSettingWindowLink& window = *service.textSettingWindow_;
        EffectItemTarget target = window.target();
        if (target.object) {
            const auto& chain = target.object->effects;
            if (target.object->layer != -1 && std::find(chain.begin(), chain.end(), target.effect) != chain.end())
                window.takeItemText();
            else
                window.clearTarget();
        }
    }
    // A step that went into the history changed the project: the views of
    // it (the timeline, the preview's frame, the object list) hear of every
    // such change (as one of any object when the command told of none), so
    // that no command can leave them showing what was there before.
    if (changed && !notifyObject) {
        notifyObject = true;
        object.reset();
    }
    if (notifyObject)
        service.notifyObject(object);
    if (notifyObjectList)
        service.notifyObjectList();
    if (notifyScene)
        service.notifyScene(sceneId);
    if (scene) {
        if (notifyFocusObject)
            service.notifyFocusObject(scene->focusObject);
        if (notifyCurrentFrame)
            service.notifyCurrentFrame(scene->cursorFrame);
        if (notifyCurrentLayer)
            service.notifyCurrentLayer(scene->cursorLayer);
    }
}

ReadSection::ReadSection(EditService* service) : editService(service)
{
    if (editService->isLockedByThisThread())
        throw System::Exception::message("Edit::ReadSection::ReadSection", "edit transaction already open.");
    editService->editLock_.lock_shared();
    lock_ = &editService->editLock_;
    scene = editService->currentScene_;
    if (editService->isMainThread())
        listenerOwner_.emplace();
}

ReadSection::~ReadSection()
{
    if (lock_) {
        lock_->unlock_shared();
        // A transaction or typed text may be waiting for the lock this
        // section held.
        editService->readerLeft();
    }
    scene.reset();
    listenerOwner_.reset();
}

} // namespace Edit
