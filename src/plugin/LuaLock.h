#pragma once

#include "platform/sync/ShutdownDeadline.h"

#include <mutex>

namespace Plugin {

// The one lock of all Lua code: held by every creation and run of Lua code
// on every thread, recursive so that a script whose API call runs another
// script on the same thread takes it again. The close waits for it only
// until its deadline.
using LuaLock = Platform::Sync::ShutdownBoundedMutex<std::recursive_timed_mutex>;

} // namespace Plugin
