/*
 * Fills a cache's settings from the global settings and binds the section to them, or resets each
 * parameter and leaves the binding untouched without them.
 */
#include "cache/CacheSettings.h"

#include "system/GlobalSetting.h"
#include "system/Singleton.h"

namespace Cache {

void loadCacheSection(System::Config::Section& section, std::optional<System::Config::SectionBinding>& binding)
{
    if (System::Singleton<System::GlobalSetting>::instance()) {
        section.load(System::GlobalSetting::get());
        binding.emplace(section, System::GlobalSetting::get());
    } else {
        for (auto* parameter : section.parameters())
            parameter->reset();
    }
}

} // namespace Cache
