#include "setting/ThreadPriority.h"

#include "setting/SettingService.h"
#include "system/Process.h"
#include "system/Singleton.h"

#include <exception>

namespace Setting {

int readThreadPriority(const char* key)
{
    auto* settings = System::Singleton<SettingService>::instance();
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

void setThreadPriority(const char* key)
{
    System::Process::applyThreadPriority(readThreadPriority(key));
}

} // namespace Setting
