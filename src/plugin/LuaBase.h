#pragma once

#include "plugin/LuaModule.h"
#include "plugin/ScriptPlugin.h"

#include <string>
#include <vector>

namespace Plugin {

// A Lua run time: its library, loaded on the first state it makes; one
// pooled state per nesting depth, reused by every run at that depth; the
// state of free-standing expressions. All of it is touched only under the
// script service's global Lua lock.
class LuaBase : public ScriptPlugin {
public:
    // Nesting depths 0 to 3 have a pooled state; a fifth nested run fails.
    static constexpr int maxDepth = 4;

    ~LuaBase() override;

    // The pooled state of the current depth, made on first need with every
    // standard library and the API tables; the depth goes up by one.
    lua_State* createLuaState();
    // Gives the current depth's state back (the instance that took it is
    // going); the state stays pooled.
    void releaseLuaState();
    // A fresh state with only the base, table, string and math libraries
    // and the API tables, for one run of the script control effect. Not
    // pooled; closeLuaStateRestricted ends it.
    lua_State* createLuaStateRestricted();
    void closeLuaStateRestricted(lua_State* L);
    // A pooled state that a fault left in the middle of running is never
    // handed out again: it is dropped (not closed, since closing may touch
    // what the fault broke) and the next run at its depth gets a new one.
    void abandonLuaState(lua_State* L);

    // Evaluates a text in the immediate state (no libraries, no API) under
    // the global Lua lock; "loadstring failed" / "pcall failed" on errors.
    double executeScript(const std::string& text) override;

    const LuaModule& module() const { return module_; }
    int depth() const { return depth_; }
    size_t poolSize() const { return pool_.size(); }

protected:
    LuaBase(std::wstring name, std::string key, std::wstring libraryFile);

private:
    lua_State* getImmediateLuaState();
    lua_State* newState(const char* place);

    LuaModule module_;
    std::vector<lua_State*> pool_;
    lua_State* immediate_ = nullptr;
    int depth_ = 0;
};

} // namespace Plugin
