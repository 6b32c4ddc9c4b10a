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

// The registry key of the chain (a userdata holding it). The table that
// references the threads it names, by depth, is kept under the chain's
// address.
constexpr const char* ChainKey = "plomer2.resumeChain";

// The module of the state being prepared (install), on this thread.
thread_local const LuaModule* installing = nullptr;

// Run once in every script state, with the run time's own resume and
// create, error, type and the chain's join. resume and wrap go through
// `tracked`, which calls the run time's resume from Lua (a tail call), as a
// script would; an error of a wrapped coroutine is raised again in the
// caller of the wrapped function with that caller's position, as the run
// times' own wrap does.
constexpr const char* ResumeChunk = R"lua(
local resume, create, error, type, join = ...
local function tracked(co, ...)
  if not join(co) then return false, "C stack overflow" end
  return resume(co, ...)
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
    auto* chain = new (lua.lua_newuserdata(L, sizeof(LuaResumeChain))) LuaResumeChain(lua);
    access.setField(Lua::registryIndex, ChainKey);
    // The table referencing the chain's threads, under the chain's address.
    lua.lua_createtable(L, MaxNested, 0);
    access.setByAddress(Lua::registryIndex, chain);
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
    if (lua.lua_pcall(L, 5, 0, 0) != 0)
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
    access.getByAddress(Lua::registryIndex, this);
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
    // Scripts run only inside the program's protected calls, which know
    // the chain of the state running.
    const Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (!frame || !frame->module)
        return 0;
    const LuaModule& lua = *frame->module;
    LuaResumeChain* chain = frame->chain;
    lua_State* thread = lua.lua_tothread(L, 1);
    // Anything but a coroutine goes to the run time's resume for its error.
    if (!chain || !thread) {
        lua.lua_pushboolean(L, 1);
        return 1;
    }
    const int depth = chain->placeOf(L) + 1;
    if (depth > MaxNested) {
        lua.lua_pushboolean(L, 0);
        return 1;
    }
    // The same coroutine resumed again from the same place (a generator)
    // holds its place and its reference already.
    if (depth <= chain->referenced_ && chain->threads_[depth].load(std::memory_order_relaxed) == thread) {
        chain->top_.store(depth, std::memory_order_release);
        lua.lua_pushboolean(L, 1);
        return 1;
    }
    // The chain ends at the resumer while the entry changes; the new
    // thread is referenced first, then named, then taken in.
    chain->top_.store(depth - 1, std::memory_order_release);
    const ScriptValueAccess access(lua, L);
    access.getByAddress(Lua::registryIndex, chain);
    lua.lua_pushvalue(L, 1);
    access.setElement(-2, depth);
    lua.lua_settop(L, -2);
    chain->referenced_ = std::max(chain->referenced_, depth);
    chain->threads_[depth].store(thread, std::memory_order_release);
    chain->top_.store(depth, std::memory_order_release);
    lua.lua_pushboolean(L, 1);
    return 1;
}

int LuaResumeChain::placeOf(lua_State* thread) const
{
    // The running thread holds one place in the chain; the places above it
    // belong to resumes that have returned, and go at the next join.
    const int top = top_.load(std::memory_order_relaxed);
    for (int place = top; place >= 0; --place)
        if (threads_[place].load(std::memory_order_relaxed) == thread)
            return place;
    return top;
}

void LuaResumeChain::setHook(Lua::Hook hook, int mask, int count) const
{
    const int top = top_.load(std::memory_order_acquire);
    for (int i = 0; i <= top && i <= MaxNested; ++i)
        if (lua_State* thread = threads_[i].load(std::memory_order_acquire))
            lua_.lua_sethook(thread, hook, mask, count);
}

} // namespace Plugin
