#pragma once

#include "plugin/LuaLock.h"
#include "plugin/LuaMemoryCap.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptPlugin.h"

#include <mutex>
#include <string>
#include <thread>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Plugin {

// A Lua run time: its library, loaded on the first state it makes; a pool
// of states, each handed to one run at a time and reused by later runs; the
// state of free-standing expressions. The nesting depth is counted per
// thread, so two script threads never get the same pooled state. All of it
// is touched only under the script service's global Lua lock.
class LuaBase : public ScriptPlugin {
public:
    // A thread may nest runs four deep; a fifth nested run fails.
    static constexpr int maxDepth = 4;

    ~LuaBase() override;

    // A pooled state no run holds (on one thread, the state of the current
    // depth: the first free one in pool order), made on first need with
    // every standard library and the API tables; the calling thread's
    // depth goes up by one.
    lua_State* createLuaState();
    // Gives back the state the calling thread took last (the instance that
    // took it is going); the state stays pooled.
    void releaseLuaState();
    // A fresh state with only the base, table, string and math libraries
    // (the base library without dofile, loadfile, newproxy and
    // collectgarbage) and the API tables, for one run of the script control
    // effect or of a project's text not allowed to run freely. Not pooled;
    // closeLuaStateRestricted ends it.
    lua_State* createLuaStateRestricted();
    void closeLuaStateRestricted(lua_State* L);
    // A pooled state that a fault left in the middle of running is never
    // handed out again: it is dropped (not closed, since closing may touch
    // what the fault broke) and the next run at its depth gets a new one.
    void abandonLuaState(lua_State* L);
    // A state whose run ran out of memory may still hold most of its cap
    // in what the script kept (globals): a pooled one is closed when its
    // run gives it back, and the next run at its depth gets a new one; the
    // immediate state is closed at once.
    void retireLuaState(lua_State* L);

    // Evaluates a text in the immediate state (no libraries, no API) under
    // the global Lua lock; "loadstring failed" / "pcall failed" on errors,
    // also for a text that runs on past a budget of Lua instructions (the
    // state is then closed, and the next text gets a new one).
    double executeScript(const std::string& text) override;

    const LuaModule& module() const { return module_; }
    // The calling thread's nesting depth.
    int depth() const;
    size_t poolSize() const;

protected:
    LuaBase(std::wstring name, std::string key, std::wstring libraryFile);

private:
    lua_State* getImmediateLuaState();
    lua_State* newState(const char* place);
    void switchCompilerOff(lua_State* L, const char* place);
    void guardLimits(lua_State* L, const char* place);
    void closeState(lua_State* L);
    size_t freeSlot(size_t depth) const;
    std::unique_lock<LuaLock> lockIfRunning() const;

    LuaModule module_;
    // Pooled states (null once abandoned, until a new one takes the slot)
    // and whether a run holds each.
    std::vector<lua_State*> pool_;
    std::vector<bool> held_;
    // The slots each thread holds, innermost run last.
    std::unordered_map<std::thread::id, std::vector<size_t>> taken_;
    lua_State* immediate_ = nullptr;
    // The memory cap of every open state; a cap goes after its state.
    std::unordered_map<lua_State*, std::unique_ptr<LuaMemoryCap>> caps_;
    // Pooled states to close when their run gives them back.
    std::unordered_set<lua_State*> retired_;
};

} // namespace Plugin
