#pragma once

#include "plomer2/module.h"
#include "plugin/LuaTypes.h"

namespace Plugin {

class LuaFunctions;

// The call table handed to every script module function: it reads the
// Lua arguments of the call and pushes its results. Used only inside a
// script run, under the script engine's lock.
extern SCRIPT_MODULE_CALL_TABLE ScriptModuleCallTable;

// obj.module(name): a table of the named module's functions, or the error
// "module not found".
int luaModule(lua_State* L);
// The closure behind each function of that table.
int callModuleFunction(lua_State* L);

// Gives the scripts their `module` function.
void registerModuleFunction(LuaFunctions& functions);

} // namespace Plugin
