#pragma once

#include <vector>

struct lua_State;

namespace Plugin {

class LuaModule;

// The numbers of the table at `index` in lua_next order, appended to
// `values`; false at the first value that is no number (the stack is as
// it was either way).
bool readNumberTable(lua_State* L, const LuaModule& lua, int index, std::vector<float>& values);

// Pushes field `key` of the table argument at `index` as the script itself
// would read it (ScriptValueAccess::getArgumentField: its metamethods run
// under the run's limit); nil for a value that is no table. An error that
// script code raises ends the API function at once (Detail::
// ArgumentErrorKept), and the script gets it as its own.
void pushArgumentField(lua_State* L, const LuaModule& lua, int index, const char* key);

// A string argument that may be left out: null when absent or nil; the
// library's argument error for a value of another kind.
const char* optionalString(lua_State* L, const LuaModule& lua, int index);

// An int argument as the run time's own library functions read one (string
// and table functions: the count of string.rep, the positions of
// table.concat, ...): Lua 5.1 keeps the low 32 bits of the integer
// (luaL_checkint); LuaJIT converts the number to a 32-bit integer, the
// lowest one for a number out of its range. The argument error of the
// library for a value that is no number.
int checkLibraryInt(lua_State* L, const LuaModule& lua, int index);
// The same for an argument that may be left out (or nil).
int optionalLibraryInt(lua_State* L, const LuaModule& lua, int index, int fallback);

} // namespace Plugin
