#pragma once

namespace Event {

class EventService;

// The base of every subscriber: it reaches the event service, and its
// address is the owner key of the subscriber's listener entries, all of
// which go when it is destroyed. Construct only while the service exists.
class EventInstance {
public:
    EventInstance();
    ~EventInstance();
    EventInstance(const EventInstance&) = delete;
    EventInstance& operator=(const EventInstance&) = delete;

    EventService* eventService() const { return eventService_; }

private:
    EventService* eventService_;
};

} // namespace Event
