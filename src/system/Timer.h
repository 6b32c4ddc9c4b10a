#pragma once

#include <cstdint>
#include <functional>

namespace System {

// A window-less timer of the main thread: its callback runs on the thread
// that armed it, from the event loop, every interval until cleared. All
// timers share one map from id to callback, used on the main thread only.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Arms the timer (or re-arms it with the new interval, keeping its id)
    // and stores the callback, replacing an earlier one. Failure throws the
    // error exception for "SetTimer" in "System::Timer::set".
    void set(uint32_t milliseconds, std::function<void()> callback);
    // Stops the timer and forgets its callback; nothing when not armed.
    // Failure throws "KillTimer" in "System::Timer::clear".
    void clear();

    uintptr_t id() const { return id_; }

private:
    uintptr_t id_ = 0;
};

} // namespace System
