#include "plugin/lua/ScriptRunLimit.h"

#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Exception.h"

namespace Plugin {

namespace {

// The registry key of the state's finaliser runner, the function the
// preparing chunk returns; present once the state is prepared.
constexpr const char* FinaliserRunnerKey = "plomer2.runFinalisers";

// Run once in every script state, with the limit's probe as its argument,
// before any script could replace what it takes. A proxy of newproxy(true)
// gets a metatable of its own whose `__gc` only queues the finaliser the
// script set; getmetatable gives the script a facade of that metatable that
// keeps `__gc` apart and passes every other field through, so that the
// run time still finds the script's other metamethods where it looks for
// them.
constexpr const char* PrepareChunk = R"lua(
local passed = ...
local type, xpcall, newproxy, collectgarbage = type, xpcall, newproxy, collectgarbage
local getmetatable, setmetatable, rawget, rawset = getmetatable, setmetatable, rawget, rawset

_G.xpcall = function(f, handler, ...)
  if type(handler) ~= "function" then return xpcall(f, handler, ...) end
  return xpcall(f, function(message)
    if passed() then return message end
    return handler(message)
  end, ...)
end

local finalisers, objects, first, last = {}, {}, 1, 0
local function runFinalisers()
  while first <= last do
    local at = first
    local finaliser, object = finalisers[at], objects[at]
    finalisers[at], objects[at], first = nil, nil, at + 1
    finaliser(object)
  end
end

if newproxy then
  local original = newproxy
  _G.newproxy = function(kind)
    local proxy = original(kind)
    if kind ~= true then return proxy end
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
end

if collectgarbage then
  local original = collectgarbage
  local function after(...)
    runFinalisers()
    return ...
  end
  _G.collectgarbage = function(...) return after(original(...)) end
end

return runFinalisers
)lua";

} // namespace

void prepareRunLimit(const LuaModule& lua, lua_State* L, Lua::CFunction passed)
{
    const ScriptValueAccess access(lua, L);
    access.getField(Lua::registryIndex, FinaliserRunnerKey);
    const bool prepared = lua.lua_type(L, -1) == Lua::typeFunction;
    lua.lua_settop(L, -2);
    if (prepared)
        return;
    if (lua.luaL_loadstring(L, PrepareChunk) != 0)
        throw System::Exception::message("Plugin::prepareRunLimit", "failed to prepare the script state.");
    lua.lua_pushcclosure(L, passed, 0);
    if (lua.lua_pcall(L, 1, 1, 0) != 0) {
        lua.lua_settop(L, -2);
        throw System::Exception::message("Plugin::prepareRunLimit", "failed to prepare the script state.");
    }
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
