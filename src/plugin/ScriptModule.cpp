/*
 * Builds the list of functions a script module offers from its table, which comes either from a
 * DLL's GetScriptModuleTable or from a plug-in that registered it. Both constructors end in
 * initializeScriptModule, which copies the names and function pointers. The pointers still lead
 * into the module's code, so that must stay loaded while they may be called.
 */
#include "plugin/ScriptModule.h"

#include "plugin/PluginCall.h"
#include "plugin/PluginModule.h"
#include "system/Exception.h"
#include "system/Strings.h"

namespace Plugin {

namespace {

constexpr const char* place = "Plugin::ScriptModule::ScriptModule";

} // namespace

ScriptModule::ScriptModule(const std::wstring& path) : name(baseName(path))
{
    module_ = std::make_unique<PluginModule>(path, place);
    module_->setUnloadPlace("Plugin::ScriptModule::~ScriptModule");
    auto* proc = reinterpret_cast<SCRIPT_MODULE_TABLE* (*)()>(module_->requireProc("GetScriptModuleTable", place));
    SCRIPT_MODULE_TABLE* table =
        callPluginFunction([&] { return proc(); }, "(SCRIPT_MODULE_TABLE * (*)())proc", place, path);
    initializeScriptModule(table, path);
}

ScriptModule::ScriptModule(const SCRIPT_MODULE_TABLE* table, const std::wstring& pluginPath)
    : name(baseName(pluginPath))
{
    initializeScriptModule(table, pluginPath);
}

// Defined here because the header only declares PluginModule, and unique_ptr needs the complete
// type to delete it.
ScriptModule::~ScriptModule() = default;

std::wstring ScriptModule::baseName(const std::wstring& path)
{
    const size_t cut = path.find_last_of(L"/\\");
    std::wstring file = cut == std::wstring::npos ? path : path.substr(cut + 1);
    // Searched after the folder is cut off, so dots in folder names do not count: "x.y/a.b.mod2"
    // gives "a.b".
    const size_t dot = file.find_last_of(L'.');
    return dot == std::wstring::npos ? file : file.substr(0, dot);
}

void ScriptModule::initializeScriptModule(const SCRIPT_MODULE_TABLE* table, const std::wstring& label)
{
    if (!table)
        throw System::Exception::message(place, "script module table not found.");
    // The table is the module's memory: read under the guard.
    callPluginFunction(
        [&] {
            information = table->information ? table->information : L"";
            // An entry with a null name ends the list; a null list gives no functions. A null func
            // is copied as it is, and callModuleFunction raises an error for it.
            for (const SCRIPT_MODULE_FUNCTION* entry = table->functions; entry && entry->name; ++entry) {
                Function function;
                function.name = entry->name;
                function.utf8Name = System::toUtf8(function.name);
                function.func = entry->func;
                functions.push_back(std::move(function));
            }
        },
        "initializeScriptModule", place, label);
}

} // namespace Plugin
