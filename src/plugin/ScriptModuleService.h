#pragma once

#include "plugin/ScriptModule.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Plugin {

// The script modules by name: the trusted ".mod2" DLLs of "%Script%" and of
// its sub-folders (one level), and the tables general plug-ins register.
// Filled on the main thread at start-up, then only read (by scripts, under
// the script engine's lock). A counted singleton
// (System::Singleton<Plugin::ScriptModuleService>) made after the filter
// plug-ins; it gives the scripts their `module` function.
class ScriptModuleService {
public:
    ScriptModuleService();
    ~ScriptModuleService();
    ScriptModuleService(const ScriptModuleService&) = delete;
    ScriptModuleService& operator=(const ScriptModuleService&) = delete;

    static ScriptModuleService* instance();

    // Both report their failures in an error box and register nothing.
    void registerPlugin(const std::wstring& path);
    void registerPlugin(const SCRIPT_MODULE_TABLE* table, const std::wstring& pluginPath);

    // Null when no module has that name.
    const ScriptModule* find(const std::wstring& name) const;
    size_t size() const { return modules_.size(); }
    // Every module by name, in no order.
    const std::unordered_map<std::wstring, std::shared_ptr<ScriptModule>>& modules() const { return modules_; }

private:
    void insert(std::shared_ptr<ScriptModule> module);

    std::unordered_map<std::wstring, std::shared_ptr<ScriptModule>> modules_;
};

} // namespace Plugin
