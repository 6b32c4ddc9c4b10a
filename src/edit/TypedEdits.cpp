#include "edit/TypedEdits.h"

#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <algorithm>

namespace Edit {

void TypedEdits::post(const void* source, Step step)
{
    push({source, std::move(step), Kind::Change});
}

void TypedEdits::postHousekeeping(const void* source, Step step)
{
    push({source, std::move(step), Kind::Housekeeping});
}

bool TypedEdits::changesWait() const
{
    return std::any_of(steps_.begin(), steps_.end(), [](const Entry& entry) { return entry.kind != Kind::Housekeeping; });
}

void TypedEdits::push(Entry entry)
{
    const bool waited = !steps_.empty();
    steps_.push_back(std::move(entry));
    apply(false, waited);
}

void TypedEdits::openGesture(const void* source, Step record)
{
    push({source,
          [source, record = std::move(record)](UpdateSection& edit) {
              Undo::UndoService* undo = edit.editService->undoService();
              if (!undo)
                  return;
              // The step still open belongs to a gesture whose end has not
              // come yet: what it recorded is a step of its own, not stale.
              if (undo->isStepOpen())
                  undo->commit();
              undo->openStep();
              undo->setStepOwner(source);
              if (record)
                  record(edit);
          },
          Kind::GestureBegin});
}

void TypedEdits::closeGesture(const void* source)
{
    push({source,
          [source](UpdateSection& edit) {
              Undo::UndoService* undo = edit.editService->undoService();
              if (undo && undo->isStepOpen() && endCloses(undo->stepOwner(), source))
                  undo->commit();
          },
          Kind::GestureEnd});
}

bool TypedEdits::stepOpenAfter(bool stepOpenNow) const
{
    bool open = stepOpenNow;
    const Undo::UndoService* undo = service_.undoService();
    const void* owner = stepOpenNow && undo ? undo->stepOwner() : nullptr;
    for (const Entry& entry : steps_) {
        if (entry.kind == Kind::GestureBegin) {
            open = true;
            owner = entry.source;
        } else if (entry.kind == Kind::GestureEnd && open && endCloses(owner, entry.source)) {
            open = false;
            owner = nullptr;
        }
    }
    return open;
}

bool TypedEdits::holds(const void* source) const
{
    return std::any_of(steps_.begin(), steps_.end(), [source](const Entry& entry) { return entry.source == source; });
}

void TypedEdits::settleCurrent()
{
    EditService* service = EditService::instance();
    if (service && service->isMainThread() && !service->isLockedByThisThread())
        service->typedEdits.settle();
}

void TypedEdits::trySettleCurrent()
{
    EditService* service = EditService::instance();
    if (service && service->isMainThread() && !service->isLockedByThisThread())
        service->typedEdits.trySettle();
}

bool TypedEdits::trySettle()
{
    wakePosted_.store(false);
    return apply(false, true);
}

void TypedEdits::readerLeft()
{
    if (!waiting_.load() || wakePosted_.exchange(true))
        return;
    if (auto* events = System::Singleton<Event::EventService>::instance())
        events->postCommand(Event::EventCommandType::ApplyTypedEdits);
}

bool TypedEdits::apply(bool wait, bool waited)
{
    if (steps_.empty())
        return true;
    if (applying_ || service_.isLockedByThisThread())
        return false;
    applying_ = true;
    struct Applying {
        bool& flag;
        ~Applying() { flag = false; }
    } applying{applying_};
    // Announced before the try: a reader that holds the lock now sees it
    // when it lets go and asks for the next try.
    waiting_.store(true);
    UpdateSection edit(&service_, wait ? UpdateSection::Lock::Wait : UpdateSection::Lock::TryOnly);
    if (!edit.holdsLock())
        return false;
    waiting_.store(false);
    // The end tells of the one object every step changed; steps of several
    // objects, or one that changed no object in particular, tell of all.
    bool notify = false, everyObject = false;
    ObjectPtr changed;
    while (!steps_.empty()) {
        Entry entry = std::move(steps_.front());
        steps_.pop_front();
        edit.notifyObject = false;
        edit.object.reset();
        entry.step(edit);
        edit.endUndoStep();
        if (!edit.notifyObject)
            continue;
        if (!edit.object || (notify && edit.object != changed))
            everyObject = true;
        changed = edit.object;
        notify = true;
    }
    edit.notifyObject = notify;
    edit.object = everyObject ? ObjectPtr{} : changed;
    // The rows that kept their own values while the steps waited read the
    // model again, now that it holds them.
    if (waited)
        edit.refreshSetting = true;
    return true;
}

} // namespace Edit
