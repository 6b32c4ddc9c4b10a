#pragma once

#include "platform/sync/Descriptor.h"

namespace Sync {

// A periodic, auto-reset waitable timer. It has no thread of its own: its
// owner registers the handle with the main loop (Sync::WaitObjectList),
// which runs the owner's callback on the main thread at every expiry.
class Timer {
public:
    // Throws the error exception for "CreateWaitableTimer" in "Sync::Timer::Timer".
    Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // First expiry one interval from now, then every interval. Failure (also
    // a negative interval) throws "SetWaitableTimer" in "Sync::Timer::setInterval".
    void setInterval(int milliseconds);
    // Stops the timer; failure throws "CancelWaitableTimer" in "Sync::Timer::clear".
    void clear();

    Platform::Sync::Descriptor& handle() { return handle_; }

private:
    Platform::Sync::Descriptor handle_;
};

} // namespace Sync
