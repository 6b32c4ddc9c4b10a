#include "cache/CacheSettings.h"

#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include <exception>

namespace Cache {

void loadCacheSection(System::Config::Section& section)
{
    if (System::Singleton<System::GlobalSetting>::instance())
        section.load(System::GlobalSetting::get());
    else
        for (auto* parameter : section.parameters())
            parameter->reset();
}

void saveCacheSection(const System::Config::Section& section)
{
    if (!System::Singleton<System::GlobalSetting>::instance())
        return;
    try {
        section.save(System::GlobalSetting::get());
    } catch (const std::exception& e) {
        // Called from destructors during shutdown: the setting is lost, the
        // shutdown goes on.
        System::Log::error("Cache::saveCacheSection", "%s", e.what());
    }
}

} // namespace Cache
