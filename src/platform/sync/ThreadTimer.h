#pragma once

#include <cstdint>

namespace Platform::Sync {

// The window-less timer of a thread: its procedure runs on the thread that
// armed it, from that thread's Qt event loop, every interval until killed.
using TimerProcedure = void (*)(uintptr_t id);

// Arms a new timer when `id` is 0, else re-arms the timer `id` with the new
// interval (at least 10 ms). Returns the timer's id, or 0 when it cannot be armed (no event
// loop on this thread, unknown id), with errno set.
uintptr_t setThreadTimer(uintptr_t id, uint32_t milliseconds, TimerProcedure procedure);

// Stops and forgets the timer; false (errno set) for an unknown id.
bool killThreadTimer(uintptr_t id);

} // namespace Platform::Sync
