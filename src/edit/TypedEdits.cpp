#include "edit/TypedEdits.h"

#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "system/Singleton.h"

#include <algorithm>

namespace Edit {

void TypedEdits::post(const void* source, Step step)
{
    steps_.push_back({source, std::move(step)});
    apply(false);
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

bool TypedEdits::trySettle()
{
    wakePosted_.store(false);
    return apply(false);
}

void TypedEdits::readerLeft()
{
    if (!waiting_.load() || wakePosted_.exchange(true))
        return;
    if (auto* events = System::Singleton<Event::EventService>::instance())
        events->postCommand(Event::EventCommandType::ApplyTypedEdits);
}

bool TypedEdits::apply(bool wait)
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
    while (!steps_.empty()) {
        Entry entry = std::move(steps_.front());
        steps_.pop_front();
        entry.step(edit);
        edit.endUndoStep();
    }
    return true;
}

} // namespace Edit
