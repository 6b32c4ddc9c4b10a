/*
 * Wraps a descriptor as an event and turns each failed operation on it into an exception.
 */
#include "sync/Event.h"

#include "system/Exception.h"

namespace Sync {

Event::Event() : handle_(Platform::Sync::Descriptor::createEvent())
{
    if (!handle_.valid())
        throw System::Exception::win32Error("CreateEvent", "Sync::Event::Event");
}

void Event::set()
{
    if (!handle_.signal(1))
        throw System::Exception::win32Error("SetEvent", "Sync::Event::set");
}

void Event::reset()
{
    if (!handle_.drain())
        throw System::Exception::win32Error("ResetEvent", "Sync::Event::reset");
}

void Event::wait()
{
    // -1 waits without limit, so any result but 1 is a failure.
    if (handle_.wait(-1) != 1)
        throw System::Exception::win32Error("WaitForSingleObject", "Sync::Event::wait");
}

bool Event::waitFor(int milliseconds)
{
    // Negative limits become 0, a plain poll, because -1 would block for good.
    int result = handle_.wait(milliseconds < 0 ? 0 : milliseconds);
    if (result < 0)
        throw System::Exception::win32Error("WaitForSingleObject", "Sync::Event::wait");
    return result == 1;
}

bool Event::isSet()
{
    // A zero limit polls without blocking.
    return waitFor(0);
}

} // namespace Sync
