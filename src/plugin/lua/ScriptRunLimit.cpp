#include "plugin/lua/ScriptRunLimit.h"

#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "plugin/lua/LuaInstance.h"
#include "system/Exception.h"

namespace Plugin {

namespace {

// The registry key of the state's finaliser runner, the first function the
// preparing chunk returns; present once the state is prepared.
constexpr const char* FinaliserRunnerKey = "plomer2.runFinalisers";

// Run once in every script state, before any script could replace what it
// takes. It returns the runner of the finalisers set aside and the function
// that adopts a proxy of newproxy(true): the proxy gets a metatable of its
// own whose `__gc` only sets aside the finaliser the script set;
// getmetatable gives the script a facade of that metatable that keeps
// `__gc` apart and passes every other field through, so that the run time
// still finds the script's other metamethods where it looks for them.
constexpr const char* PrepareChunk = R"lua(
local getmetatable, setmetatable, rawget, rawset = getmetatable, setmetatable, rawget, rawset

local finalisers, objects, first, last = {}, {}, 1, 0
local function runFinalisers()
  while first <= last do
    local at = first
    local finaliser, object = finalisers[at], objects[at]
    finalisers[at], objects[at], first = nil, nil, at + 1
    finaliser(object)
  end
end

local function adopt(proxy)
  local meta, slot, facade = getmetatable(proxy), {}, {}
  setmetatable(facade, {
    __index = function(_, key)
      if key == "__gc" then return slot.gc end
      local value = rawget(meta, key)
      if key == "__metatable" and value == facade then return nil end
      return value
    end,
    __newindex = function(_, key, value)
      if key == "__gc" then
        slot.gc = value
      elseif key == "__metatable" and value == nil then
        rawset(meta, key, facade)
      else
        rawset(meta, key, value)
      end
    end,
  })
  rawset(meta, "__gc", function(object)
    if slot.gc ~= nil then
      last = last + 1
      finalisers[last], objects[last] = slot.gc, object
    end
  end)
  rawset(meta, "__metatable", facade)
  return proxy
end

return runFinalisers, adopt
)lua";

// The upvalues of the state's newproxy and collectgarbage: first those of
// the library's own function, at the places where it reads them (newproxy's
// table of the metatables it made), then that function itself, then the
// helper that follows it.
int ownFunctionUpvalue(const LuaModule& lua, lua_State* L)
{
    int count = 0;
    while (lua.lua_type(L, Lua::upvalueIndex(count + 1)) != Lua::typeNone)
        ++count;
    return count - 1;
}

// The library's own function, run in the caller's frame as if the script
// had called it: its checks and messages name the function as the script
// called it.
int runOwnFunction(const LuaModule& lua, lua_State* L)
{
    const Lua::CFunction own = lua.lua_tocfunction(L, Lua::upvalueIndex(ownFunctionUpvalue(lua, L)));
    return own ? own(L) : 0;
}

void pushHelper(const LuaModule& lua, lua_State* L)
{
    lua.lua_pushvalue(L, Lua::upvalueIndex(ownFunctionUpvalue(lua, L) + 1));
}

// newproxy: the library's own, whose newproxy(true) proxy is then adopted.
int newProxy(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const bool withMetatable = lua.lua_type(L, 1) == Lua::typeBoolean && lua.lua_toboolean(L, 1);
    const int results = runOwnFunction(lua, L);
    if (!withMetatable || results != 1)
        return results;
    pushHelper(lua, L);
    lua.lua_pushvalue(L, -2);
    ScriptValueAccess(lua, L).callInRun(1, 1, "newproxy");
    return 1;
}

// collectgarbage: the library's own; then the finalisers it set aside run.
int collectGarbage(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int results = runOwnFunction(lua, L);
    pushHelper(lua, L);
    ScriptValueAccess(lua, L).callInRun(0, 0, "collectgarbage");
    return results;
}

// Puts `replacement` in the place of the global `name`, when the state has
// it, with the upvalues above and the helper on top of the stack (which is
// popped).
void replaceGlobal(const LuaModule& lua, lua_State* L, const char* name, Lua::CFunction replacement)
{
    const ScriptValueAccess access(lua, L);
    const int helper = lua.lua_gettop(L);
    access.getField(Lua::globalsIndex, name);
    const int own = lua.lua_gettop(L);
    if (lua.lua_type(L, own) != Lua::typeFunction || !lua.lua_tocfunction(L, own)) {
        lua.lua_settop(L, helper - 1);
        return;
    }
    int upvalues = 0;
    while (lua.lua_getupvalue(L, own, upvalues + 1))
        ++upvalues;
    lua.lua_pushvalue(L, own);
    lua.lua_pushvalue(L, helper);
    lua.lua_pushcclosure(L, replacement, upvalues + 2);
    access.setField(Lua::globalsIndex, name);
    lua.lua_settop(L, helper - 1);
}

} // namespace

void prepareRunLimit(const LuaModule& lua, lua_State* L)
{
    const ScriptValueAccess access(lua, L);
    access.getField(Lua::registryIndex, FinaliserRunnerKey);
    const bool prepared = lua.lua_type(L, -1) == Lua::typeFunction;
    lua.lua_settop(L, -2);
    if (prepared)
        return;
    if (lua.loadProgramChunk(L, PrepareChunk) != 0)
        throw System::Exception::message("Plugin::prepareRunLimit", "failed to prepare the script state.");
    if (lua.lua_pcall(L, 0, 2, 0) != 0) {
        lua.lua_settop(L, -2);
        throw System::Exception::message("Plugin::prepareRunLimit", "failed to prepare the script state.");
    }
    // The runner, then the adopter, on top.
    replaceGlobal(lua, L, "newproxy", &libraryFunction<newProxy>);
    lua.lua_pushvalue(L, -1);
    replaceGlobal(lua, L, "collectgarbage", &libraryFunction<collectGarbage>);
    access.setField(Lua::registryIndex, FinaliserRunnerKey);
}

int runPendingFinalisers(const LuaModule& lua, lua_State* L, const char* place, bool* damaged)
{
    ScriptValueAccess(lua, L).getField(Lua::registryIndex, FinaliserRunnerKey);
    if (lua.lua_type(L, -1) != Lua::typeFunction) {
        lua.lua_settop(L, -2);
        if (damaged)
            *damaged = false;
        return 0;
    }
    return protectedCall(lua, L, 0, 0, 0, "lua.pcall", place, damaged);
}

} // namespace Plugin
