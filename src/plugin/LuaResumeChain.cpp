#include "plugin/LuaResumeChain.h"

#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Exception.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace Plugin {

namespace {

// The registry keys of the chain (a userdata holding it) and of the table
// that references the threads it names, by depth.
constexpr const char* ChainKey = "plomer2.resumeChain";
constexpr const char* ThreadsKey = "plomer2.resumeThreads";

// The module of the state being prepared (install), on this thread.
thread_local const LuaModule* installing = nullptr;

// Run once in every script state, with the run time's own resume and
// create, error, type and the chain's join and leave. resume and wrap go
// through `tracked`, which calls the run time's resume from Lua as a
// script would; an error of a wrapped coroutine is raised again in the
// caller of the wrapped function with that caller's position, as the run
// times' own wrap does.
constexpr const char* ResumeChunk = R"lua(
local resume, create, error, type, join, leave = ...
local function left(...)
  leave()
  return ...
end
local function tracked(co, ...)
  if type(co) ~= "thread" then return resume(co, ...) end
  if not join(co) then return false, "C stack overflow" end
  return left(resume(co, ...))
end
local function unwrap(ok, ...)
  if ok then return ... end
  local e = ...
  error(e, (type(e) == "string" or type(e) == "number") and 2 or 0)
end
coroutine.resume = tracked
coroutine.wrap = function(f)
  local co = create(f)
  return function(...) return unwrap(tracked(co, ...)) end
end
)lua";

} // namespace

// The chain lives in the memory of a userdata, which Lua frees without
// running a destructor.
static_assert(std::is_trivially_destructible_v<LuaResumeChain>);

LuaResumeChain::LuaResumeChain(const LuaModule& lua) : lua_(lua) {}

int LuaResumeChain::make(lua_State* L)
{
    const LuaModule& lua = *installing;
    const ScriptValueAccess access(lua, L);
    new (lua.lua_newuserdata(L, sizeof(LuaResumeChain))) LuaResumeChain(lua);
    access.setField(Lua::registryIndex, ChainKey);
    lua.lua_createtable(L, MaxNested, 0);
    access.setField(Lua::registryIndex, ThreadsKey);
    return 0;
}

void LuaResumeChain::install(const LuaModule& lua, lua_State* L, const char* place)
{
    if (of(lua, L))
        return;
    const int top = lua.lua_gettop(L);
    const auto fail = [&]() {
        lua.lua_settop(L, top);
        throw System::Exception::message(place, "failed to prepare the script state.");
    };
    installing = &lua;
    lua.lua_pushcclosure(L, &LuaResumeChain::make, 0);
    const int made = lua.lua_pcall(L, 0, 0, 0);
    installing = nullptr;
    if (made != 0)
        fail();

    const ScriptValueAccess access(lua, L);
    access.getField(Lua::globalsIndex, "coroutine");
    if (lua.lua_type(L, -1) != Lua::typeTable) {
        lua.lua_settop(L, top);
        return;
    }
    const int library = lua.lua_gettop(L);
    if (lua.luaL_loadstring(L, ResumeChunk) != 0)
        fail();
    access.getField(library, "resume");
    access.getField(library, "create");
    access.getField(Lua::globalsIndex, "error");
    access.getField(Lua::globalsIndex, "type");
    lua.lua_pushcclosure(L, &LuaResumeChain::join, 0);
    lua.lua_pushcclosure(L, &LuaResumeChain::leave, 0);
    if (lua.lua_pcall(L, 6, 0, 0) != 0)
        fail();
    lua.lua_settop(L, top);
}

LuaResumeChain* LuaResumeChain::of(const LuaModule& lua, lua_State* L)
{
    ScriptValueAccess(lua, L).getField(Lua::registryIndex, ChainKey);
    auto* chain = lua.lua_type(L, -1) == Lua::typeUserdata ? static_cast<LuaResumeChain*>(lua.lua_touserdata(L, -1))
                                                           : nullptr;
    lua.lua_settop(L, -2);
    return chain;
}

void LuaResumeChain::restart(lua_State* main)
{
    threads_[0].store(main, std::memory_order_release);
    top_.store(0, std::memory_order_release);
    if (referenced_ == 0)
        return;
    // Out of the chain now, so the references may go.
    const ScriptValueAccess access(lua_, main);
    access.getField(Lua::registryIndex, ThreadsKey);
    if (access.isTable(-1))
        for (int depth = 1; depth <= referenced_; ++depth) {
            lua_.lua_pushnil(main);
            access.setElement(-2, depth);
        }
    lua_.lua_settop(main, -2);
    referenced_ = 0;
}

int LuaResumeChain::join(lua_State* L)
{
    // Scripts run only inside the program's protected calls, which name
    // the module of the code running.
    const Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (!frame || !frame->module)
        return 0;
    const LuaModule& lua = *frame->module;
    LuaResumeChain* chain = of(lua, L);
    lua_State* thread = lua.lua_type(L, 1) == Lua::typeThread ? lua.lua_tothread(L, 1) : nullptr;
    if (!chain || !thread) {
        lua.lua_pushboolean(L, 1);
        return 1;
    }
    const int depth = chain->top_.load(std::memory_order_relaxed) + 1;
    if (depth > MaxNested) {
        lua.lua_pushboolean(L, 0);
        return 1;
    }
    // Referenced first, then named, then taken in.
    const ScriptValueAccess access(lua, L);
    access.getField(Lua::registryIndex, ThreadsKey);
    lua.lua_pushvalue(L, 1);
    access.setElement(-2, depth);
    lua.lua_settop(L, -2);
    chain->referenced_ = std::max(chain->referenced_, depth);
    chain->threads_[depth].store(thread, std::memory_order_release);
    chain->top_.store(depth, std::memory_order_release);
    lua.lua_pushboolean(L, 1);
    return 1;
}

int LuaResumeChain::leave(lua_State* L)
{
    const Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (!frame || !frame->module)
        return 0;
    if (LuaResumeChain* chain = of(*frame->module, L)) {
        const int top = chain->top_.load(std::memory_order_relaxed);
        if (top > 0)
            chain->top_.store(top - 1, std::memory_order_release);
    }
    return 0;
}

void LuaResumeChain::setHook(Lua::Hook hook, int mask, int count) const
{
    const int top = top_.load(std::memory_order_acquire);
    for (int i = 0; i <= top && i <= MaxNested; ++i)
        if (lua_State* thread = threads_[i].load(std::memory_order_acquire))
            lua_.lua_sethook(thread, hook, mask, count);
}

} // namespace Plugin
