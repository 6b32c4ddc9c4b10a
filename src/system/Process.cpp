#include "system/Process.h"

#include "platform/sync/Thread.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <cerrno>
#include <exception>

namespace System::Process {

void SetThreadPriority(const char* key)
{
    applyThreadPriority(readThreadPriority(key));
}

int readThreadPriority(const char* key)
{
    auto* settings = Singleton<Setting::SettingService>::instance();
    if (!settings)
        return 0;
    try {
        return settings->config.value(key).toInt(0);
    } catch (const std::exception&) {
        // The conversion error has logged itself; a malformed value must not
        // end the thread that asked.
        return 0;
    }
}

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
