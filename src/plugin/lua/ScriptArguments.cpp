/*
 * Reads Lua arguments in forms that the plain library calls do not cover: whole number tables,
 * fields, optional strings and 32-bit integers. Failures leave in different ways: a false result,
 * a C++ exception or a Lua argument error.
 */
#include "plugin/lua/ScriptArguments.h"

#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"

#include <cstdint>

namespace Plugin {

bool readNumberTable(lua_State* L, const LuaModule& lua, int index, std::vector<float>& values)
{
    // The nil key starts the walk and shifts relative positions, so `index` must be absolute.
    lua.lua_pushnil(L);
    while (lua.lua_next(L, index) != 0) {
        // Numeric strings are refused as well. Numbers read before the failure stay in `values`.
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

int checkLibraryInt(lua_State* L, const LuaModule& lua, int index)
{
    if (!lua.isLuaJit())
        return static_cast<int>(lua.luaL_checkinteger(L, index));
    const double value = lua.luaL_checknumber(L, index);
    // As the processor converts: truncated, and the lowest int for NaN or
    // a number out of range.
    constexpr double Range = 2147483648.0;
    // NaN fails both comparisons and so lands here. -2147483648.5 passes and truncates to the
    // lowest int.
    if (!(value > -Range - 1.0 && value < Range))
        return INT32_MIN;
    return static_cast<int>(value);
}

int optionalLibraryInt(lua_State* L, const LuaModule& lua, int index, int fallback)
{
    // An absent argument has type -1, below nil, so one comparison covers both.
    return lua.lua_type(L, index) <= Lua::typeNil ? fallback : checkLibraryInt(L, lua, index);
}

} // namespace Plugin
