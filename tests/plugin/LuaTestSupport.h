/*
 * Sets up the script service for a test and evaluates Lua text in a given state. numberOf and
 * typeOf wrap their expression in a return statement, pass it to runChunk, read the one result
 * from the top and clear the stack.
 */
#pragma once

#include "plugin/LuaBase.h"
#include "plugin/LuaGuard.h"
#include "plugin/ScriptService.h"
#include "system/Singleton.h"

#include <memory>
#include <string>

namespace Test {

// The script service for one test, with its two engines.
struct ScriptServiceScope {
    System::Singleton<Plugin::ScriptService> scope;
    Plugin::ScriptService& service() { return *Plugin::ScriptService::instance(); }
    Plugin::LuaBase& engine(const char* key)
    {
        return dynamic_cast<Plugin::LuaBase&>(*service().findScriptPlugin(key));
    }
};

// Runs a chunk in a state through the guard; the Lua error text, or "" on
// success. Results stay on the stack.
inline std::string runChunk(Plugin::LuaBase& engine, lua_State* L, const std::string& text, int results = 0)
{
    const Plugin::LuaModule& lua = engine.module();
    // Starting from an empty stack puts the results at index 1 upwards.
    lua.lua_settop(L, 0);
    // Either failure leaves its message on top. A structured exception is thrown by protectedCall
    // instead and passes through to the caller.
    if (lua.luaL_loadstring(L, text.c_str()) != 0 ||
        Plugin::protectedCall(lua, L, 0, results, 0, "pcall", "Test::runChunk") != 0) {
        const char* message = lua.lua_tolstring(L, -1, nullptr);
        // Copied before the stack is cleared, since Lua may collect the string once it is popped.
        std::string error = message ? message : "(no message)";
        lua.lua_settop(L, 0);
        return error;
    }
    return "";
}

inline double numberOf(Plugin::LuaBase& engine, lua_State* L, const std::string& expression)
{
    std::string error = runChunk(engine, L, "return " + expression, 1);
    if (!error.empty())
        return -12345;
    double value = engine.module().lua_tonumber(L, -1);
    engine.module().lua_settop(L, 0);
    return value;
}

inline std::string typeOf(Plugin::LuaBase& engine, lua_State* L, const std::string& expression)
{
    std::string error = runChunk(engine, L, "return type(" + expression + ")", 1);
    // The error text takes the place of the type name, so a failed comparison shows it.
    if (!error.empty())
        return error;
    const char* text = engine.module().lua_tolstring(L, -1, nullptr);
    std::string result = text ? text : "";
    engine.module().lua_settop(L, 0);
    return result;
}

} // namespace Test
