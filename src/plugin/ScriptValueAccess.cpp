/*
 * Reads and writes script tables through the Lua stack, with raw access as the rule. The raw
 * methods first fix the table's index, then check that it is a table, and leave the stack balanced
 * on both paths. The methods that can run script code demand an active call frame, except
 * getArgumentField, which falls back to a raw read without one. An error caught there is parked in
 * the registry and flagged on the frame until raiseKeptError throws it.
 */
#include "plugin/ScriptValueAccess.h"

#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"

#include <stdexcept>
#include <string>

namespace Plugin {

namespace {

// The registry key of the error an argument read kept.
constexpr const char* KeptErrorKey = "plomer2.argumentError";

} // namespace

// Runs as a C function with its own stack: the table is at 1 and the key at 2, on top, where
// lua_gettable takes it. Being static, it finds the Lua module through the current frame.
int ScriptValueAccess::indexAsScriptSees(lua_State* L)
{
    Detail::currentLuaCallFrame()->module->lua_gettable(L, 1);
    return 1;
}

// With five values on the stack, -2 becomes 5 - 2 + 1 = 4, while 3 and the registry index come
// back unchanged.
int ScriptValueAccess::absolute(int index) const
{
    // A relative index would move with the key pushed above it;
    // pseudo-indices stay as they are.
    return index < 0 && index > Lua::registryIndex ? lua_.lua_gettop(L_) + index + 1 : index;
}

bool ScriptValueAccess::isTable(int index) const { return lua_.lua_type(L_, index) == Lua::typeTable; }

void ScriptValueAccess::getField(int index, const char* key) const
{
    const int table = absolute(index);
    if (!isTable(table)) {
        lua_.lua_pushnil(L_);
        return;
    }
    lua_.lua_pushstring(L_, key);
    lua_.lua_rawget(L_, table);
}

void ScriptValueAccess::setField(int index, const char* key) const
{
    const int table = absolute(index);
    if (isTable(table)) {
        // The key, then the value again above it, as lua_rawset takes them.
        lua_.lua_pushstring(L_, key);
        lua_.lua_pushvalue(L_, -2);
        lua_.lua_rawset(L_, table);
    }
    // Setting the top to -2 pops one value. lua_rawset has consumed the key and the copy, so this
    // removes the caller's original, also when there was no table.
    lua_.lua_settop(L_, -2);
}

void ScriptValueAccess::getByAddress(int index, const void* key) const
{
    const int table = absolute(index);
    if (!isTable(table)) {
        lua_.lua_pushnil(L_);
        return;
    }
    lua_.lua_pushlightuserdata(L_, const_cast<void*>(key));
    lua_.lua_rawget(L_, table);
}

void ScriptValueAccess::setByAddress(int index, const void* key) const
{
    const int table = absolute(index);
    if (isTable(table)) {
        lua_.lua_pushlightuserdata(L_, const_cast<void*>(key));
        lua_.lua_pushvalue(L_, -2);
        lua_.lua_rawset(L_, table);
    }
    lua_.lua_settop(L_, -2);
}

void ScriptValueAccess::getElement(int index, int element) const
{
    const int table = absolute(index);
    if (!isTable(table)) {
        lua_.lua_pushnil(L_);
        return;
    }
    lua_.lua_rawgeti(L_, table, element);
}

void ScriptValueAccess::setElement(int index, int element) const
{
    const int table = absolute(index);
    if (isTable(table)) {
        // lua_rawseti pops the value itself, so returning here avoids popping a second one.
        lua_.lua_rawseti(L_, table, element);
        return;
    }
    lua_.lua_settop(L_, -2);
}

double ScriptValueAccess::fieldNumber(int index, const char* key) const
{
    getField(index, key);
    const double value = lua_.lua_tonumber(L_, -1);
    lua_.lua_settop(L_, -2);
    return value;
}

void ScriptValueAccess::requireProtectedCall(const char* place)
{
    if (!Detail::currentLuaCallFrame())
        throw std::logic_error(std::string(place) + ": script code may run only inside a protected call.");
}

void ScriptValueAccess::indexInRun(int index, const char* place) const
{
    requireProtectedCall(place);
    // The index is used as given, with the key already on top: -2 means the value just below the
    // key.
    lua_.lua_gettable(L_, index);
}

void ScriptValueAccess::callInRun(int arguments, int results, const char* place) const
{
    requireProtectedCall(place);
    lua_.lua_call(L_, arguments, results);
}

bool ScriptValueAccess::lessThanInRun(int a, int b, const char* place) const
{
    requireProtectedCall(place);
    return lua_.lua_lessthan(L_, a, b) != 0;
}

bool ScriptValueAccess::getArgumentField(int index, const char* key) const
{
    const int table = absolute(index);
    Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (!frame || !isTable(table)) {
        getField(table, key);
        return true;
    }
    if (frame->argumentErrorKept) {
        lua_.lua_pushnil(L_);
        return false;
    }
    // The function goes below its two arguments, as lua_pcall expects. The table's index is
    // absolute, so pushing the function does not shift it.
    lua_.lua_pushcclosure(L_, &indexAsScriptSees, 0);
    lua_.lua_pushvalue(L_, table);
    lua_.lua_pushstring(L_, key);
    // Under the script's own protected call, whose guard catches a fault.
    if (lua_.lua_pcall(L_, 2, 1, 0) == 0)
        return true;
    // The failed call left its error on top, and setField pops it into the registry. The flag is
    // needed besides, since a script may raise nil, which would leave no entry to find.
    setField(Lua::registryIndex, KeptErrorKey);
    frame->argumentErrorKept = true;
    lua_.lua_pushnil(L_);
    return false;
}

int ScriptValueAccess::raiseKeptError() const
{
    getField(Lua::registryIndex, KeptErrorKey);
    // Clears the registry entry while the error stays below on the stack; setField pops only the
    // nil, so lua_error finds the error on top.
    lua_.lua_pushnil(L_);
    setField(Lua::registryIndex, KeptErrorKey);
    if (Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame())
        frame->argumentErrorKept = false;
    return lua_.lua_error(L_);
}

} // namespace Plugin
