/*
 * Links Timer objects to the platform's thread timers. set() arms one and files its callback under
 * the returned id; the platform then calls timerProcedure with that id, which finds the callback
 * and runs it. The id is the only link between the two, so a tick whose id has left the map does
 * nothing.
 */
#include "system/Timer.h"

#include "platform/sync/ThreadTimer.h"
#include "system/Exception.h"

#include <unordered_map>

namespace System {

namespace {

std::unordered_map<uintptr_t, std::function<void()>>& callbacks()
{
    static std::unordered_map<uintptr_t, std::function<void()>> map;
    return map;
}

void timerProcedure(uintptr_t id)
{
    auto found = callbacks().find(id);
    if (found == callbacks().end())
        return;
    // The callback may clear or re-arm its own timer.
    std::function<void()> callback = found->second;
    // The copy keeps the function object alive while it runs, even if its map entry is erased or
    // overwritten meanwhile.
    callback();
}

} // namespace

Timer::~Timer()
{
    // Destructors do not throw; a timer that cannot be killed is forgotten.
    if (id_ != 0) {
        Platform::Sync::killThreadTimer(id_);
        callbacks().erase(id_);
        id_ = 0;
    }
}

void Timer::set(uint32_t milliseconds, std::function<void()> callback)
{
    // An id_ of 0 asks for a new timer. A failure throws before anything is stored, so an earlier
    // id and callback stay in place.
    uintptr_t id = Platform::Sync::setThreadTimer(id_, milliseconds, &timerProcedure);
    if (id == 0)
        throw Exception::win32Error("SetTimer", "System::Timer::set");
    id_ = id;
    callbacks()[id_] = std::move(callback);
}

void Timer::clear()
{
    if (id_ == 0)
        return;
    const uintptr_t id = id_;
    // The entry and id_ go first, so the object counts as not armed even when the kill below fails
    // and throws.
    callbacks().erase(id);
    id_ = 0;
    if (!Platform::Sync::killThreadTimer(id))
        throw Exception::win32Error("KillTimer", "System::Timer::clear");
}

} // namespace System
