#pragma once

#include "plomer2/module.h"

#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class PluginModule;

// One script module: a ".mod2" DLL or a table a general plug-in
// registered, with its functions copied in table order.
class ScriptModule {
public:
    struct Function {
        std::wstring name;
        std::string utf8Name;
        void (*func)(SCRIPT_MODULE_CALL_TABLE* call) = nullptr;
    };

    // Loads the DLL and reads its table.
    explicit ScriptModule(const std::wstring& path);
    // Reads a table that the general plug-in at `pluginPath` registered.
    ScriptModule(const SCRIPT_MODULE_TABLE* table, const std::wstring& pluginPath);
    ~ScriptModule();
    ScriptModule(const ScriptModule&) = delete;
    ScriptModule& operator=(const ScriptModule&) = delete;

    // The text between the last separator and the last following dot.
    static std::wstring baseName(const std::wstring& path);

    std::wstring name;
    std::wstring information;
    std::vector<Function> functions;

private:
    void initializeScriptModule(const SCRIPT_MODULE_TABLE* table, const std::wstring& label);

    std::unique_ptr<PluginModule> module_;
};

} // namespace Plugin
