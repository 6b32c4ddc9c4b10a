#include "system/Process.h"

#include "platform/sync/Thread.h"
#include "system/Exception.h"

#include <cerrno>

namespace System::Process {

void applyThreadPriority(int priority)
{
    if (priority == 0)
        return;
    if (int error = Platform::Sync::setCurrentThreadPriority(priority)) {
        errno = error;
        // Building the error logs it; a thread that keeps its priority
        // still works.
        (void)Exception::win32Error("::SetThreadPriority", "System::Process::SetThreadPriority");
    }
}

} // namespace System::Process
