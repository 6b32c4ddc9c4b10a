/*
 * Keeps one innermost observer per thread, each remembering the one it replaced, so observers must
 * be destroyed on their own thread in reverse order of construction.
 */
#include "system/IniWriteObserver.h"

#include <utility>

namespace System {

namespace {

thread_local IniWriteObserver* currentObserver = nullptr;

} // namespace

IniWriteObserver::IniWriteObserver(Callback callback) : callback_(std::move(callback)), previous_(currentObserver)
{
    currentObserver = this;
}

IniWriteObserver::~IniWriteObserver() { currentObserver = previous_; }

IniWriteObserver* IniWriteObserver::current() { return currentObserver; }

} // namespace System
