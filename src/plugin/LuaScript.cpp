/*
 * Two script run times that differ only in the names handed to LuaBase.
 */
#include "plugin/LuaScript.h"

namespace Plugin {

LuaScript::LuaScript() : LuaBase(L"Lua5.1.4", "lua", L"lua.dll") {}

LuaJitScript::LuaJitScript() : LuaBase(L"LuaJIT2.1", "luaJIT", L"luaJIT.dll") {}

} // namespace Plugin
