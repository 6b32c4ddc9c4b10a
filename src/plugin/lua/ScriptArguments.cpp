#include "plugin/lua/ScriptArguments.h"

#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"

namespace Plugin {

bool readNumberTable(lua_State* L, const LuaModule& lua, int index, std::vector<float>& values)
{
    lua.lua_pushnil(L);
    while (lua.lua_next(L, index) != 0) {
        if (lua.lua_type(L, -1) != Lua::typeNumber) {
            // The value and the walk's key.
            lua.lua_settop(L, -3);
            return false;
        }
        values.push_back(static_cast<float>(lua.lua_tonumber(L, -1)));
        lua.lua_settop(L, -2);
    }
    return true;
}

void pushArgumentField(lua_State* L, const LuaModule& lua, int index, const char* key)
{
    if (!ScriptValueAccess(lua, L).getArgumentField(index, key))
        throw Detail::ArgumentErrorKept{};
}

const char* optionalString(lua_State* L, const LuaModule& lua, int index)
{
    if (lua.lua_gettop(L) < index || lua.lua_type(L, index) == Lua::typeNil)
        return nullptr;
    return lua.luaL_checklstring(L, index, nullptr);
}

} // namespace Plugin
