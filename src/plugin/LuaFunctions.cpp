/*
 * Keeps C functions in fixed slots by name and puts them into Lua states. The define functions
 * fill the slots, the table functions turn filled slots into lists for luaL_register, and
 * registerIn writes those lists into a state. A state gets the functions defined at that moment,
 * so later definitions do not reach it unless it is registered again. A library function about to
 * be replaced is first saved in the state's registry, where pushOriginal finds it; the registry
 * also holds the mark that limits loaders to source text.
 */
#include "plugin/LuaFunctions.h"

#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Exception.h"

#include <cstring>
#include <string>

namespace Plugin {

namespace {

// Skips names whose slot is null: with only "load" defined, baseNames gives {"load", f}, {null,
// null}. The terminator is added even when nothing is defined, since luaL_register reads until a
// null name.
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

// A null name skips the loop and ends at the throw, shown as "(null)". Defining a name again
// overwrites its function.
template <size_t N>
void defineIn(const std::array<const char*, N>& names, std::array<Lua::CFunction, N>& functions, const char* name,
              Lua::CFunction function, const char* place)
{
    for (size_t i = 0; name && i < N; ++i)
        if (std::strcmp(names[i], name) == 0) {
            functions[i] = function;
            return;
        }
    throw System::Exception::message(place, "unknown script function.", name ? name : "(null)");
}

// The registry key under which a state keeps a library's own function
// that a replacement took the place of.
std::string originalKey(const char* library, const char* name)
{
    // The library is part of the key: ("string", "rep") gives plomer2.original.string.rep. Base
    // functions are filed under "_G", the name registerIn passes.
    return std::string("plomer2.original.") + library + "." + name;
}

// The registry key of the mark of a state whose loaders take source text
// only.
constexpr const char* SourceTextOnlyKey = "plomer2.sourceTextOnly";

// Puts the replacements into the library table `library` of the state
// (when the state has that library), keeping each function replaced.
void replaceIn(const LuaModule& module, lua_State* L, const char* library, const std::vector<Lua::Reg>& entries)
{
    const ScriptValueAccess values(module, L);
    const int top = module.lua_gettop(L);
    values.getField(Lua::globalsIndex, library);
    // Without this check luaL_register would create the missing table, and a state opened without
    // the library would gain a partial one.
    if (module.lua_type(L, -1) != Lua::typeTable) {
        module.lua_settop(L, top);
        return;
    }
    for (const Lua::Reg& entry : entries) {
        if (!entry.name)
            break;
        // A second registration in the same state finds the key filled and skips the entry.
        // Otherwise the replacement now in the library would be saved as the original, and a
        // replacement that hands its work to the original would call itself.
        const std::string key = originalKey(library, entry.name);
        values.getField(Lua::registryIndex, key.c_str());
        const bool kept = module.lua_type(L, -1) != Lua::typeNil;
        module.lua_settop(L, -2);
        if (kept)
            continue;
        // Must come before luaL_register overwrites the entry. The loop relies on setField taking
        // the value off, so that -1 is the library table again for the next entry.
        values.getField(-1, entry.name);
        values.setField(Lua::registryIndex, key.c_str());
    }
    module.lua_settop(L, top);
    module.luaL_register(L, library, entries.data());
    module.lua_settop(L, top);
}

} // namespace

LuaFunctions::LuaFunctions() = default;

void LuaFunctions::define(const char* name, Lua::CFunction function)
{
    bool known = false;
    // No early return here: a name such as "mes" sits in both tables, and both slots must get the
    // same function.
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

void LuaFunctions::defineBase(const char* name, Lua::CFunction function)
{
    defineIn(baseNames, baseFunctions_, name, function, "Plugin::LuaFunctions::defineBase");
}

void LuaFunctions::defineString(const char* name, Lua::CFunction function)
{
    defineIn(stringNames, stringFunctions_, name, function, "Plugin::LuaFunctions::defineString");
}

void LuaFunctions::defineTable(const char* name, Lua::CFunction function)
{
    defineIn(tableNames, tableFunctions_, name, function, "Plugin::LuaFunctions::defineTable");
}

// Null means either an unknown name or a known one without a function yet. For a name in both
// tables the object slot answers, which equals the global slot because define writes both.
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

bool LuaFunctions::definesBase(const char* name) const
{
    for (size_t i = 0; name && i < baseNames.size(); ++i)
        if (std::strcmp(baseNames[i], name) == 0)
            return baseFunctions_[i] != nullptr;
    return false;
}

std::vector<Lua::Reg> LuaFunctions::objectTable() const
{
    return definedEntries(objectNames, objectFunctions_);
}

std::vector<Lua::Reg> LuaFunctions::globalTable() const
{
    return definedEntries(globalNames, globalFunctions_);
}

std::vector<Lua::Reg> LuaFunctions::baseTable() const
{
    return definedEntries(baseNames, baseFunctions_);
}

std::vector<Lua::Reg> LuaFunctions::stringTable() const
{
    return definedEntries(stringNames, stringFunctions_);
}

std::vector<Lua::Reg> LuaFunctions::tableTable() const
{
    return definedEntries(tableNames, tableFunctions_);
}

void LuaFunctions::registerIn(const LuaModule& module, lua_State* L) const
{
    const int top = module.lua_gettop(L);
    // Held in a local because luaL_register reads the raw array, which must live through the call.
    const std::vector<Lua::Reg> globals = globalTable();
    module.luaL_register(L, "_G", globals.data());
    const std::vector<Lua::Reg> objects = objectTable();
    module.luaL_register(L, "obj", objects.data());
    module.lua_settop(L, top);
    // Goes through replaceIn, unlike the two tables above, so that the run time's own loaders are
    // saved before they are overwritten.
    replaceIn(module, L, "_G", baseTable());
    // Into the library's own table, which is also the strings' method
    // table, so that s:find(...) takes the replacement too.
    replaceIn(module, L, "string", stringTable());
    replaceIn(module, L, "table", tableTable());
}

void LuaFunctions::pushOriginal(const LuaModule& module, lua_State* L, const char* library, const char* name)
{
    // Leaves one value on the stack for the caller to remove, nil included. For load and
    // loadstring the library must be given as "_G", or the key will not match.
    ScriptValueAccess(module, L).getField(Lua::registryIndex, originalKey(library, name).c_str());
}

void LuaFunctions::refusePrecompiledChunks(const LuaModule& module, lua_State* L)
{
    // Kept in the registry, the mark also holds for the state's coroutines, which share it.
    module.lua_pushboolean(L, 1);
    ScriptValueAccess(module, L).setField(Lua::registryIndex, SourceTextOnlyKey);
}

bool LuaFunctions::refusesPrecompiledChunks(const LuaModule& module, lua_State* L)
{
    ScriptValueAccess(module, L).getField(Lua::registryIndex, SourceTextOnlyKey);
    // An unmarked state yields nil, which lua_toboolean reads as 0, so the answer is false.
    const bool refuses = module.lua_toboolean(L, -1) != 0;
    module.lua_settop(L, -2);
    return refuses;
}

} // namespace Plugin
