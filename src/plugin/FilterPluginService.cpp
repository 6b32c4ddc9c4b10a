/*
 * Collects the filter plug-ins and turns each into an effect of the registry. The constructor
 * searches the plug-in folder and registers files through the module service's callback, while
 * tables handed over directly take the second registerPlugin; both end in append. registerEffects
 * later walks that list, so a plug-in has to be appended before it runs to become an effect.
 */
#include "plugin/FilterPluginService.h"

#include "edit/EditErrors.h"
#include "plugin/PluginMessages.h"
#include "effect/EffectService.h"
#include "plugin/FilterPluginEffect.h"
#include "plugin/ModuleService.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

namespace Plugin {

namespace {

// The menu categories of plug-ins whose table names none.
constexpr const wchar_t* InputCategory = L"カスタムオブジェクト";
constexpr const wchar_t* FilterCategory = L"加工";

// Posts the error instead of passing it on, so one plug-in that fails does not stop the ones after
// it.
void reportFailure(const std::exception& e)
{
    Edit::postError(pluginFailure(FilterRegisterFailedText, {}, e));
}

} // namespace

FilterPluginService::FilterPluginService()
{
    // Files are loaded only through the module service; without it the list starts empty.
    ModuleService* trust = ModuleService::instance();
    if (!trust)
        return;
    const std::wstring pattern = System::FileName::makeExpandedPath(L"%Plugin%/*.plf2");
    for (const auto& entry : System::File::findFilesByPattern(pattern))
        trust->loadPluginFile(entry.path, nullptr, [&] { registerPlugin(entry.path); });
}

FilterPluginService::~FilterPluginService() = default;

FilterPluginService* FilterPluginService::instance() { return System::Singleton<FilterPluginService>::instance(); }

void FilterPluginService::registerPlugin(const std::wstring& path)
{
    try {
        // The FilterPlugin constructor does the loading and reading. If it throws, append is never
        // reached and the list is unchanged.
        append(std::make_shared<FilterPlugin>(path));
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void FilterPluginService::registerPlugin(const FILTER_PLUGIN_TABLE* table)
{
    try {
        append(std::make_shared<FilterPlugin>(table));
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void FilterPluginService::append(std::shared_ptr<FilterPlugin> plugin)
{
    System::Log::info("Plugin::FilterPluginService::registerPlugin", L"register filter plugin [%ls]",
                      plugin->name.c_str());
    plugins_.push_back(std::move(plugin));
}

void FilterPluginService::registerEffects(Effect::EffectService& registry)
{
    FilterPluginService* self = instance();
    if (!self)
        return;
    auto* settings = System::Singleton<System::GlobalSetting>::instance();
    // The copy shares ownership, so the loop does not depend on plugins_ staying unchanged while
    // effects are registered.
    const std::vector<std::shared_ptr<FilterPlugin>> list = self->plugins_;
    for (const auto& plugin : list) {
        // A plug-in the registry declines is skipped, and no category is set for it.
        if (!registry.registerEffect<FilterPluginEffect>(plugin))
            continue;
        Effect::EffectDefine* define = registry.findEffectIf(plugin->name);
        // A settings section for this effect means its label is left as it stands.
        if (!define || (settings && settings->hasSection(define->getConfigSectionName())))
            continue;
        if (plugin->hasLabel)
            define->label = plugin->label;
        else
            define->label = plugin->role == FilterPlugin::RoleInput ? InputCategory : FilterCategory;
    }
}

} // namespace Plugin
