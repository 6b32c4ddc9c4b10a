/*
 * Wraps a timer descriptor and turns its failures into exceptions; nothing is armed until
 * setInterval is called.
 */
#include "sync/Timer.h"

#include "system/Exception.h"

#include <cerrno>

namespace Sync {

Timer::Timer() : handle_(Platform::Sync::Descriptor::createTimer())
{
    if (!handle_.valid())
        throw System::Exception::win32Error("CreateWaitableTimer", "Sync::Timer::Timer");
}

void Timer::setInterval(int milliseconds)
{
    // Rejected before arm, so a timer already running keeps its interval.
    if (milliseconds < 0) {
        errno = EINVAL;
        throw System::Exception::win32Error("SetWaitableTimer", "Sync::Timer::setInterval");
    }
    // The first delay and the period are the same value.
    if (!handle_.arm(milliseconds, milliseconds))
        throw System::Exception::win32Error("SetWaitableTimer", "Sync::Timer::setInterval");
}

void Timer::clear()
{
    if (!handle_.disarm())
        throw System::Exception::win32Error("CancelWaitableTimer", "Sync::Timer::clear");
}

} // namespace Sync
