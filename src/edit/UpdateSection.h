#pragma once

#include "edit/Object.h"
#include "edit/Scene.h"
#include "event/EventInstance.h"
#include "platform/sync/ShutdownDeadline.h"

#include <optional>
#include <shared_mutex>

namespace Edit {

// The edit lock: exclusive for a change of the project, shared for its
// readers (render workers, plug-in handles); the close waits for it only
// until its deadline.
using EditLock = Platform::Sync::ShutdownBoundedMutex<std::shared_timed_mutex>;

class EditService;

// One edit transaction: a scope object on the caller's stack. It holds the
// edit lock exclusively and the scene that was current when it began;
// commands set the flags they need, and the end tidies the layer slots,
// commits the undo step, releases the lock and only then refreshes the
// setting windows and notifies the listeners, in a fixed order.
class UpdateSection {
public:
    // On the main thread the changes of the controls that wait for the lock
    // (TypedEdits) go into the model first, in a transaction of their own.
    // While a reader holds the lock, the main thread waits through the
    // edit service's waiter (LockWaiter), its windows painting meanwhile; a
    // transaction begun inside that wait runs whole before this one.
    explicit UpdateSection(EditService* editService);
    ~UpdateSection();
    UpdateSection(const UpdateSection&) = delete;
    UpdateSection& operator=(const UpdateSection&) = delete;

    // Opens the undo step of this transaction once: the step-open flag is
    // set and stale pending items are dropped. Inside a gesture whose step
    // is already open, the transaction records into that step instead and
    // leaves its commit to the gesture.
    void beginUndo();
    // The command changed what the project file keeps without recording an
    // undo step (scenes are made, removed and set up outside any scene's
    // history): the project counts as changed once the transaction ends, so
    // that closing or replacing it asks first.
    void markModified() { markModified_ = true; }
    // The settings, time, colour and text windows build their blocks anew
    // (an item that shows or hides others changed).
    void rebuildSettingWindows()
    {
        rebuildSetting = true;
        refreshTimeSetting = true;
        refreshColorSetting = true;
        refreshTextSetting = true;
    }

    EditService* const editService;
    ScenePtr scene;
    bool updateLayer = false;
    bool rebuildSetting = false;
    bool resetSettingSection = false;
    bool refreshSetting = false;
    bool refreshTimeSetting = false;
    bool refreshColorSetting = false;
    bool refreshTextSetting = false;
    bool notifyObject = false;
    bool notifyObjectList = false;
    bool notifyScene = false;
    bool notifyFocusObject = false;
    bool notifyCurrentFrame = false;
    bool notifyCurrentLayer = false;
    ObjectPtr object;
    int sceneId = 0;
    bool recordUndo = false;

    // Ends the undo step recorded so far, the lock still held: the next
    // beginUndo opens a new one. A transaction that applies several typed
    // changes records each as its own step.
    void endUndoStep();

    // The owner key under which listeners registered for the lifetime of
    // the transaction are filed; they are removed at its end. Null when the
    // event service does not exist or this is not the main thread.
    const Event::EventInstance* listenerOwner() const { return listenerOwner_ ? &*listenerOwner_ : nullptr; }

private:
    friend class TypedEdits;
    // Whether to wait for the lock or to give up at once when a reader holds
    // it: the typed text that must not keep a key waiting for a frame tries.
    enum class Lock { Wait, TryOnly };
    UpdateSection(EditService* editService, Lock lock);
    // False only for a try that found the lock held: such a section changes
    // nothing, and its end does nothing.
    bool holdsLock() const { return lock_ != nullptr; }
    void begin(Lock lock);
    void finish();
    void unlock();

    EditLock* lock_ = nullptr;
    std::optional<Event::EventInstance> listenerOwner_;
    // The records went into a step a gesture opened and commits.
    bool joinedStep_ = false;
    bool markModified_ = false;
};

// Shared read access for other threads (render workers, plug-in handles):
// the lock first, then the current scene, so the scene reference is never
// copied while the main thread replaces it.
class ReadSection {
public:
    explicit ReadSection(EditService* editService);
    ~ReadSection();
    // Not movable: its address keys the listeners registered under it.
    // EditService::acquireReadSection returns it by guaranteed elision.
    ReadSection(const ReadSection&) = delete;
    ReadSection& operator=(const ReadSection&) = delete;

    EditService* editService;
    ScenePtr scene;

    const Event::EventInstance* listenerOwner() const { return listenerOwner_ ? &*listenerOwner_ : nullptr; }

private:
    EditLock* lock_ = nullptr;
    // Listener entries live on the main thread only; a section held by a
    // render thread has no owner key and removes nothing.
    std::optional<Event::EventInstance> listenerOwner_;
};

} // namespace Edit
