#pragma once

#include "plugin/LuaFunctions.h"
#include "plugin/ScriptPlugin.h"
#include "plugin/LuaLock.h"
#include "plugin/LuaMemoryCap.h"
#include "system/Config.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/TypeName.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Plugin {

// The registry of script run times, the default one, the API functions
// every Lua state gets, and the one global Lua lock. One counted singleton:
// creating it registers the Lua 5.1 and LuaJIT engines (without loading
// either library) and makes LuaJIT the default. The registry is written
// only then, on the main thread, and read from any thread afterwards.
class ScriptService {
public:
    ScriptService();
    ~ScriptService();
    ScriptService(const ScriptService&) = delete;
    ScriptService& operator=(const ScriptService&) = delete;

    static ScriptService* instance() { return System::Singleton<ScriptService>::instance(); }

    // Constructs the engine and files it under its key (a key already there
    // keeps its first engine). A failure is shown in an error box and start-
    // up goes on without that engine.
    template <typename T>
    void registerPlugin()
    {
        try {
            std::shared_ptr<ScriptPlugin> plugin = std::make_shared<T>();
            plugins_.emplace(plugin->key(), plugin);
            System::Log::info("Plugin::ScriptService::registerPlugin", L"register script plugin [%ls]",
                              plugin->name().c_str());
        } catch (const std::exception& e) {
            showRegistrationError(System::typeName<T>(), e.what());
        }
    }

    // The engine of a key; null means "luaJIT". An unknown key (case
    // counts) throws "not found script plugin." with the key as its note.
    std::shared_ptr<ScriptPlugin> findScriptPlugin(const char* key) const;
    ScriptPlugin* defaultScriptPlugin() const { return default_; }

    // Typed arithmetic of the number fields: the text (the field passes
    // "return " and what was typed) through the default engine.
    double executeCalc(const std::string& text);

    // Held by every creation and run of Lua code on every thread; recursive
    // so that a script whose API call runs another script on the same
    // thread takes it again.
    LuaLock& luaLock() { return luaLock_; }

    LuaFunctions& luaFunctions() { return functions_; }
    const LuaFunctions& luaFunctions() const { return functions_; }

    // The memory each Lua state may hold, in megabytes ("MemoryLimit" of
    // the section "Script"); applied at once to every state. A value below
    // 1 gives the default.
    void setMemoryLimit(int megabytes);
    int memoryLimit() const { return memoryLimitMegabytes_; }

    // Whether the script text the current project carries itself (the
    // inline scripts of its texts) runs with every library. A project read
    // from a file that its user has not allowed runs that text in a
    // restricted state instead; new projects are the user's own. Set on the
    // main thread before the project's first render, read by script runs.
    // Restricted until the project trust says otherwise: without it nobody
    // has decided that the text may run with every library.
    void setProjectScriptsTrusted(bool trusted) { projectScriptsTrusted_.store(trusted); }
    bool projectScriptsTrusted() const { return projectScriptsTrusted_.load(); }

private:
    // 64-bit FNV-1a over the key's bytes.
    struct KeyHash {
        size_t operator()(const std::string& key) const noexcept
        {
            uint64_t hash = 14695981039346656037ull;
            for (unsigned char c : key) {
                hash ^= c;
                hash *= 1099511628211ull;
            }
            return static_cast<size_t>(hash);
        }
    };

    void showRegistrationError(const std::string& typeName, const char* text);

    LuaFunctions functions_;
    System::Config::Section section_{"Script"};
    int memoryLimitMegabytes_ = LuaMemoryCap::DefaultMegabytes;
    System::Config::Int memoryLimitParameter_{section_, "MemoryLimit", &memoryLimitMegabytes_,
                                              LuaMemoryCap::DefaultMegabytes};
    std::optional<System::Config::SectionBinding> binding_;
    std::unordered_map<std::string, std::shared_ptr<ScriptPlugin>, KeyHash> plugins_;
    ScriptPlugin* default_ = nullptr;
    std::atomic<bool> projectScriptsTrusted_{false};
    // Last: goes first at shutdown, after which no Lua runs; the engines go
    // next, closing their states and freeing their libraries.
    LuaLock luaLock_{"the Lua lock"};
};

} // namespace Plugin
