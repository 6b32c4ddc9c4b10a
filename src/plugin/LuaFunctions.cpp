#include "plugin/LuaFunctions.h"

#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Exception.h"

#include <cstring>

namespace Plugin {

namespace {

template <size_t N>
std::vector<Lua::Reg> definedEntries(const std::array<const char*, N>& names,
                                     const std::array<Lua::CFunction, N>& functions)
{
    std::vector<Lua::Reg> entries;
    for (size_t i = 0; i < N; ++i)
        if (functions[i])
            entries.push_back({names[i], functions[i]});
    entries.push_back({nullptr, nullptr});
    return entries;
}

} // namespace

LuaFunctions::LuaFunctions() = default;

void LuaFunctions::define(const char* name, Lua::CFunction function)
{
    bool known = false;
    for (size_t i = 0; name && i < objectNames.size(); ++i)
        if (std::strcmp(objectNames[i], name) == 0) {
            objectFunctions_[i] = function;
            known = true;
        }
    for (size_t i = 0; name && i < globalNames.size(); ++i)
        if (std::strcmp(globalNames[i], name) == 0) {
            globalFunctions_[i] = function;
            known = true;
        }
    if (!known)
        throw System::Exception::message("Plugin::LuaFunctions::define", "unknown script function.",
                                         name ? name : "(null)");
}

void LuaFunctions::defineString(const char* name, Lua::CFunction function)
{
    for (size_t i = 0; name && i < stringNames.size(); ++i)
        if (std::strcmp(stringNames[i], name) == 0) {
            stringFunctions_[i] = function;
            return;
        }
    throw System::Exception::message("Plugin::LuaFunctions::defineString", "unknown script function.",
                                     name ? name : "(null)");
}

Lua::CFunction LuaFunctions::find(const char* name) const
{
    for (size_t i = 0; name && i < objectNames.size(); ++i)
        if (std::strcmp(objectNames[i], name) == 0)
            return objectFunctions_[i];
    for (size_t i = 0; name && i < globalNames.size(); ++i)
        if (std::strcmp(globalNames[i], name) == 0)
            return globalFunctions_[i];
    return nullptr;
}

std::vector<Lua::Reg> LuaFunctions::objectTable() const
{
    return definedEntries(objectNames, objectFunctions_);
}

std::vector<Lua::Reg> LuaFunctions::globalTable() const
{
    return definedEntries(globalNames, globalFunctions_);
}

std::vector<Lua::Reg> LuaFunctions::stringTable() const
{
    return definedEntries(stringNames, stringFunctions_);
}

void LuaFunctions::registerIn(const LuaModule& module, lua_State* L) const
{
    const int top = module.lua_gettop(L);
    const std::vector<Lua::Reg> globals = globalTable();
    module.luaL_register(L, "_G", globals.data());
    const std::vector<Lua::Reg> objects = objectTable();
    module.luaL_register(L, "obj", objects.data());
    module.lua_settop(L, top);
    // Into the library's own table, which is also the strings' method
    // table, so that s:find(...) takes the replacement too.
    ScriptValueAccess(module, L).getField(Lua::globalsIndex, "string");
    const bool hasLibrary = module.lua_type(L, -1) == Lua::typeTable;
    module.lua_settop(L, top);
    if (hasLibrary) {
        const std::vector<Lua::Reg> strings = stringTable();
        module.luaL_register(L, "string", strings.data());
    }
    module.lua_settop(L, top);
}

} // namespace Plugin
