#pragma once

#include "platform/sync/Descriptor.h"

namespace Sync {

// A manual-reset event, created not signalled: once set it releases every
// waiter until it is reset. Any thread may set and wait; the main loop can
// wait on its handle (Sync::WaitObjectList).
class Event {
public:
    // Throws the error exception for "CreateEvent" in "Sync::Event::Event".
    Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Blocks until the event is set; a failed wait throws the error
    // exception for "WaitForSingleObject" in "Sync::Event::wait".
    void wait();
    // The same with a limit; false when it ran out first.
    bool waitFor(int milliseconds);
    bool isSet();

    Platform::Sync::Descriptor& handle() { return handle_; }

private:
    Platform::Sync::Descriptor handle_;
};

} // namespace Sync
