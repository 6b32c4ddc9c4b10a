/*
 * Ties a subscriber's listener entries to its lifetime: destruction removes every entry registered
 * under its address.
 */
#include "event/EventInstance.h"

#include "event/EventService.h"
#include "system/Singleton.h"

namespace Event {

EventInstance::EventInstance() : eventService_(System::Singleton<EventService>::instance()) {}

EventInstance::~EventInstance()
{
    if (eventService_)
        eventService_->removeListener(this);
}

} // namespace Event
