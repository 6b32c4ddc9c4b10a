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

// The upvalues of the functions wrap makes: the coroutine first, where the
// library's own function looks for it, then the chain.
constexpr int WrappedThreadUpvalue = 1;
constexpr int WrappedChainUpvalue = 2;
// The upvalue of the chain's resume and wrap.
constexpr int ChainUpvalue = 1;

// The chain a function of it keeps as its upvalue. Scripts run only inside
// the program's protected calls, which know the module of the state running.
LuaResumeChain* chainAt(lua_State* L, int upvalue)
{
    const Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (!frame || !frame->module)
        return nullptr;
    return static_cast<LuaResumeChain*>(frame->module->lua_touserdata(L, Lua::upvalueIndex(upvalue)));
}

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
        installing = nullptr;
        lua.lua_settop(L, top);
        throw System::Exception::message(place, "failed to prepare the script state.");
    };
    installing = &lua;
    lua.lua_pushcclosure(L, &LuaResumeChain::make, 0);
    if (lua.lua_pcall(L, 0, 0, 0) != 0)
        fail();
    installing = nullptr;
    // One hook for the whole state reaches every coroutine.
    if (lua.isLuaJit())
        return;

    LuaResumeChain* chain = of(lua, L);
    const ScriptValueAccess access(lua, L);
    access.getField(Lua::globalsIndex, "coroutine");
    if (!chain || lua.lua_type(L, -1) != Lua::typeTable) {
        lua.lua_settop(L, top);
        return;
    }
    const int library = lua.lua_gettop(L);
    access.getField(library, "resume");
    chain->ownResume_ = lua.lua_tocfunction(L, -1);
    access.getField(library, "create");
    chain->ownCreate_ = lua.lua_tocfunction(L, -1);
    // The function of what the library's wrap makes, from a function it
    // makes for an empty chunk.
    access.getField(library, "wrap");
    if (lua.loadProgramChunk(L, "") != 0 || lua.lua_pcall(L, 1, 1, 0) != 0)
        fail();
    chain->ownWrapped_ = lua.lua_tocfunction(L, -1);
    // Without them the coroutines would run out of the limit's reach.
    if (!chain->ownResume_ || !chain->ownCreate_ || !chain->ownWrapped_)
        fail();
    lua.lua_settop(L, library);
    lua.lua_pushlightuserdata(L, chain);
    lua.lua_pushcclosure(L, &LuaResumeChain::resume, 1);
    access.setField(library, "resume");
    lua.lua_pushlightuserdata(L, chain);
    lua.lua_pushcclosure(L, &LuaResumeChain::wrap, 1);
    access.setField(library, "wrap");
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

int LuaResumeChain::resume(lua_State* L)
{
    LuaResumeChain* chain = chainAt(L, ChainUpvalue);
    if (!chain)
        return 0;
    // Anything but a coroutine goes to the library's resume for its error.
    const int place = chain->join(L, 1);
    if (place < 0) {
        chain->lua_.lua_pushboolean(L, 0);
        chain->lua_.lua_pushstring(L, StackExceeded);
        return 2;
    }
    // The library's resume returns whatever the coroutine did (its errors
    // come back as results).
    const int results = chain->ownResume_(L);
    chain->leave(place);
    return results;
}

int LuaResumeChain::wrap(lua_State* L)
{
    LuaResumeChain* chain = chainAt(L, ChainUpvalue);
    if (!chain)
        return 0;
    // The library's create checks the function and pushes the coroutine;
    // the function made keeps it where the library's own looks for it.
    chain->ownCreate_(L);
    chain->lua_.lua_pushlightuserdata(L, chain);
    chain->lua_.lua_pushcclosure(L, &LuaResumeChain::wrapped, WrappedChainUpvalue);
    return 1;
}

int LuaResumeChain::wrapped(lua_State* L)
{
    LuaResumeChain* chain = chainAt(L, WrappedChainUpvalue);
    if (!chain)
        return 0;
    // As the library's own reports a resume that fails: at the caller's line.
    const int place = chain->join(L, Lua::upvalueIndex(WrappedThreadUpvalue));
    if (place < 0)
        return chain->lua_.luaL_error(L, "%s", StackExceeded);
    // The library's function raises the coroutine's error in the caller,
    // past this frame.
    const int results = chain->ownWrapped_(L);
    chain->leave(place);
    return results;
}

int LuaResumeChain::join(lua_State* L, int index)
{
    lua_State* thread = lua_.lua_tothread(L, index);
    if (!thread)
        return 0;
    const int depth = placeOf(L) + 1;
    if (depth > MaxNested)
        return -1;
    // The same coroutine resumed again from the same place (a generator)
    // holds its place and its reference already.
    if (depth <= referenced_ && threads_[depth].load(std::memory_order_relaxed) == thread) {
        top_.store(depth, std::memory_order_release);
        return depth;
    }
    // The chain ends at the resumer while the entry changes; the new
    // thread is referenced first, then named, then taken in.
    top_.store(depth - 1, std::memory_order_release);
    const ScriptValueAccess access(lua_, L);
    access.getByAddress(Lua::registryIndex, this);
    lua_.lua_pushvalue(L, index);
    access.setElement(-2, depth);
    lua_.lua_settop(L, -2);
    referenced_ = std::max(referenced_, depth);
    threads_[depth].store(thread, std::memory_order_release);
    top_.store(depth, std::memory_order_release);
    return depth;
}

void LuaResumeChain::leave(int place)
{
    if (place > 0)
        top_.store(place - 1, std::memory_order_release);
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
