#pragma once

#include "plomer2/filter.h"
#include "plugin/FilterPlugin.h"

#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectService;
}

namespace Plugin {

// The filter plug-ins: the trusted "%Plugin%/*.plf2" DLLs, then the tables
// general plug-ins register. Filled on the main thread at start-up, then
// only read. Each becomes one effect of the registry. A counted singleton
// (System::Singleton<Plugin::FilterPluginService>) made after the script
// run times and before the script modules and the general plug-ins; it
// goes after the effect registry, so every effect made from a plug-in is
// gone before the plug-in is unloaded.
class FilterPluginService {
public:
    FilterPluginService();
    ~FilterPluginService();
    FilterPluginService(const FilterPluginService&) = delete;
    FilterPluginService& operator=(const FilterPluginService&) = delete;

    static FilterPluginService* instance();

    // Both show their failures in an error box and register nothing.
    void registerPlugin(const std::wstring& path);
    void registerPlugin(const FILTER_PLUGIN_TABLE* table);

    const std::vector<std::shared_ptr<FilterPlugin>>& plugins() const { return plugins_; }

    // Registers one effect per filter plug-in, in list order, with the
    // plug-in's menu category unless the user's settings already keep one.
    // Start-up installs it in the effect registry.
    static void registerEffects(Effect::EffectService& registry);

private:
    void append(std::shared_ptr<FilterPlugin> plugin);

    std::vector<std::shared_ptr<FilterPlugin>> plugins_;
};

} // namespace Plugin
