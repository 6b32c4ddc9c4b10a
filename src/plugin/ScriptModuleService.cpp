/*
 * Builds a map from module name to module out of two sources: .mod2 files found on disk and tables
 * handed in by plug-ins. Both registerPlugin overloads construct a ScriptModule and pass it to
 * insert, which settles duplicate names; an exception from either step is posted as an error
 * instead of reaching the caller.
 */
#include "plugin/ScriptModuleService.h"

#include "edit/DialogText.h"
#include "edit/EditErrors.h"
#include "plugin/PluginMessages.h"
#include "plugin/ModuleService.h"
#include "plugin/ScriptModuleCall.h"
#include "plugin/ScriptService.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

namespace Plugin {

namespace {

void reportFailure(const std::exception& e)
{
    Edit::postError(pluginFailure(ScriptModuleRegisterFailedText, {}, e));
}

} // namespace

ScriptModuleService::ScriptModuleService()
{
    // Done before the early return below, so scripts get `module` even when there is no
    // ModuleService and the folder scan is skipped.
    if (ScriptService* scripts = ScriptService::instance())
        registerModuleFunction(scripts->luaFunctions());
    ModuleService* trust = ModuleService::instance();
    if (!trust)
        return;
    const std::wstring folder = System::FileName::makeExpandedPath(L"%Script%");
    // A file is registered only if loadPluginFile runs the lambda, which holds entry by reference
    // and so must not outlive this iteration.
    for (const auto& entry : System::File::findFilesByPattern(folder + L"/*.mod2"))
        trust->loadPluginFile(entry.path, nullptr, [&] { registerPlugin(entry.path); });
    // Sub-folders come after the folder itself, so a file there loses a name already registered
    // from the top level.
    for (const auto& sub : System::File::findDirectories(folder + L"/*")) {
        for (const auto& entry : System::File::findFilesByPattern(folder + L"/" + sub + L"/*.mod2"))
            trust->loadPluginFile(entry.path, &sub, [&] { registerPlugin(entry.path); });
    }
}

ScriptModuleService::~ScriptModuleService() = default;

ScriptModuleService* ScriptModuleService::instance() { return System::Singleton<ScriptModuleService>::instance(); }

void ScriptModuleService::registerPlugin(const std::wstring& path)
{
    try {
        insert(std::make_shared<ScriptModule>(path));
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void ScriptModuleService::registerPlugin(const SCRIPT_MODULE_TABLE* table, const std::wstring& pluginPath)
{
    try {
        insert(std::make_shared<ScriptModule>(table, pluginPath));
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void ScriptModuleService::insert(std::shared_ptr<ScriptModule> module)
{
    // A copy, because module is moved into the map before the log line uses the name.
    const std::wstring name = module->name;
    if (modules_.contains(name)) {
        // The first one registered keeps the name; the later one goes.
        Edit::postError(Edit::translateMessageText(ScriptModuleDuplicateText, name));
        return;
    }
    modules_.emplace(name, std::move(module));
    System::Log::info("Plugin::ScriptModuleService::registerPlugin", L"register script module [%ls]", name.c_str());
}

const ScriptModule* ScriptModuleService::find(const std::wstring& name) const
{
    // The map keeps ownership; callers get a plain pointer that lives as long as the entry.
    auto found = modules_.find(name);
    return found == modules_.end() ? nullptr : found->second.get();
}

} // namespace Plugin
