/*
 * Loads a Lua library at run time and fills a table of function pointers from it, all or nothing.
 * forEachEntry visits the pointers in one fixed order, and loadModule pairs each with a name
 * purely by its position in five name arrays laid end to end. clearEntries takes the same walk to
 * null them. module_ is set only after the last pointer was found, so a non-null value means the
 * whole table can be called; freeModule resets both before it unloads the library.
 */
#include "plugin/LuaModule.h"

#include "platform/dll/DynamicLibrary.h"
#include "platform/dll/LibraryLookup.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <cstring>

namespace Plugin {

namespace {

// What the failures stand for in error texts: ERROR_MOD_NOT_FOUND,
// ERROR_PROC_NOT_FOUND and a general failure, as HRESULTs.
constexpr int32_t moduleNotFound = static_cast<int32_t>(0x8007007Eu);
constexpr int32_t procedureNotFound = static_cast<int32_t>(0x8007007Fu);
constexpr int32_t generalFailure = static_cast<int32_t>(0x80004005u);

constexpr const char* loadPlace = "Plugin::LuaModule::loadModule";
constexpr const char* freePlace = "Plugin::LuaModule::freeModule";
// An export only LuaJIT has.
constexpr const char* luaJitExport = "luaJIT_setmode";

} // namespace

// The entry points in the order of their names.
template <typename F>
void LuaModule::forEachEntry(F&& f)
{
    // Positions 0 to 44 belong to entryNames, 45 to 47 to memoryEntryNames, 48 to 53 to
    // stringEntryNames, 54 and 55 to rawEntryNames, and 56 to 61 to stackEntryNames. A line moved
    // or added here without the same change in the arrays puts a function's address into a pointer
    // of another signature, and nothing reports it.
    f(luaL_checknumber);
    f(luaL_checkinteger);
    f(luaL_checklstring);
    f(lua_pcall);
    f(lua_tolstring);
    f(luaL_loadstring);
    f(lua_settop);
    f(luaL_register);
    f(luaL_openlibs);
    f(luaL_newstate);
    f(lua_close);
    f(lua_pushnumber);
    f(lua_setfield);
    f(lua_pushnil);
    f(lua_getfield);
    f(lua_tonumber);
    f(lua_tointeger);
    f(lua_pushinteger);
    f(lua_gettop);
    f(lua_createtable);
    f(lua_pushboolean);
    f(lua_isnumber);
    f(lua_isstring);
    f(lua_sethook);
    f(luaL_error);
    f(lua_settable);
    f(lua_type);
    f(lua_gettable);
    f(lua_pushstring);
    f(lua_pushlightuserdata);
    f(lua_touserdata);
    f(lua_toboolean);
    f(lua_isuserdata);
    f(lua_newuserdata);
    f(lua_next);
    f(lua_objlen);
    f(lua_rawget);
    f(lua_rawgeti);
    f(lua_rawseti);
    f(luaopen_base);
    f(luaopen_math);
    f(luaopen_string);
    f(luaopen_table);
    f(lua_pushcclosure);
    f(lua_call);
    f(lua_getallocf);
    f(lua_setallocf);
    f(lua_gc);
    f(lua_pushlstring);
    f(lua_pushvalue);
    f(lua_replace);
    f(luaL_checkstack);
    f(luaL_argerror);
    f(lua_lessthan);
    f(lua_rawset);
    f(lua_error);
    f(lua_tothread);
    f(lua_getstack);
    f(lua_getinfo);
    f(lua_tocfunction);
    f(lua_getupvalue);
    f(luaL_loadbuffer);
}

// The size comes from the header, not from the list: with a name too few this still compiles and
// the last element is null, so the count and the list must change together.
const char* const LuaModule::entryNames[LuaModule::entryCount] = {
    "luaL_checknumber", "luaL_checkinteger", "luaL_checklstring", "lua_pcall",      "lua_tolstring",
    "luaL_loadstring",  "lua_settop",        "luaL_register",     "luaL_openlibs",  "luaL_newstate",
    "lua_close",        "lua_pushnumber",    "lua_setfield",      "lua_pushnil",    "lua_getfield",
    "lua_tonumber",     "lua_tointeger",     "lua_pushinteger",   "lua_gettop",     "lua_createtable",
    "lua_pushboolean",  "lua_isnumber",      "lua_isstring",      "lua_sethook",    "luaL_error",
    "lua_settable",     "lua_type",          "lua_gettable",      "lua_pushstring", "lua_pushlightuserdata",
    "lua_touserdata",   "lua_toboolean",     "lua_isuserdata",    "lua_newuserdata", "lua_next",
    "lua_objlen",       "lua_rawget",        "lua_rawgeti",       "lua_rawseti",    "luaopen_base",
    "luaopen_math",     "luaopen_string",    "luaopen_table",     "lua_pushcclosure", "lua_call",
};

const char* const LuaModule::memoryEntryNames[LuaModule::memoryEntryCount] = {
    "lua_getallocf",
    "lua_setallocf",
    "lua_gc",
};

const char* const LuaModule::stringEntryNames[LuaModule::stringEntryCount] = {
    "lua_pushlstring",
    "lua_pushvalue",
    "lua_replace",
    "luaL_checkstack",
    "luaL_argerror",
    "lua_lessthan",
};

const char* const LuaModule::rawEntryNames[LuaModule::rawEntryCount] = {
    "lua_rawset",
    "lua_error",
};

const char* const LuaModule::stackEntryNames[LuaModule::stackEntryCount] = {
    "lua_tothread",
    "lua_getstack",
    "lua_getinfo",
    "lua_tocfunction",
    "lua_getupvalue",
    "luaL_loadbuffer",
};

void LuaModule::loadModule(const std::wstring& fileName)
{
    // The name is not compared: asking for another library while one is loaded keeps the first,
    // until freeModule.
    if (module_)
        return;
    System::Log::info(loadPlace, L"load script module [%ls]", fileName.c_str());

    std::string error;
    void* module = Platform::Dll::loadLibrary(Platform::Dll::libraryPath(fileName), error);
    if (!module)
        throw System::Exception::hresultError("LoadLibraryW", loadPlace, moduleNotFound, error.c_str());

    size_t index = 0;
    bool missing = false;
    std::string missingError;
    // Runs once for each pointer, with index counting along. After the first missing name the rest
    // are skipped, so missingError keeps the text of that one.
    auto take = [&](auto& slot) {
        if (missing)
            return;
        constexpr size_t stringStart = entryCount + memoryEntryCount;
        constexpr size_t rawStart = stringStart + stringEntryCount;
        constexpr size_t stackStart = rawStart + rawEntryCount;
        // The tests rely on the starts rising: 45, 48, 54, 56. Index 50 fails the first two,
        // passes 50 < 54 and reads stringEntryNames[50 - 48], which is lua_replace.
        const char* name = index < entryCount    ? entryNames[index]
                           : index < stringStart ? memoryEntryNames[index - entryCount]
                           : index < rawStart    ? stringEntryNames[index - stringStart]
                           : index < stackStart  ? rawEntryNames[index - rawStart]
                                                 : stackEntryNames[index - stackStart];
        ++index;
        void* address = Platform::Dll::findSymbol(module, name, missingError);
        if (!address) {
            missing = true;
            return;
        }
        // Copies the address as bytes, so one statement serves pointers of every signature; it
        // needs function and data pointers to be of the same size.
        std::memcpy(&slot, &address, sizeof address);
    };
    forEachEntry(take);

    if (missing) {
        // A half-filled table must never be called through: the library
        // goes again, so the engine stays unusable until a full load works.
        clearEntries();
        // A failure to unload is dropped, so that the error thrown names the missing entry point.
        std::string ignored;
        Platform::Dll::freeLibrary(module, ignored);
        throw System::Exception::hresultError("GetProcAddress", loadPlace, procedureNotFound, missingError.c_str());
    }
    // Set last, so that a load that threw leaves isLoaded false and can be tried again.
    module_ = module;
    std::string notLuaJit;
    // Only the presence of the export matters. Not finding it is the normal answer for plain Lua,
    // so its error text is not used.
    luaJit_ = Platform::Dll::findSymbol(module, luaJitExport, notLuaJit) != nullptr;
}

void LuaModule::freeModule()
{
    if (!module_)
        return;
    System::Log::info(freePlace, "free script module");
    std::string error;
    // The handle is kept aside because the object is reset before the unload. If the unload fails
    // and throws, the object already counts as empty, and no pointer leads into the library. The
    // states made by the library have to be closed before this, since their code goes with it.
    void* module = module_;
    module_ = nullptr;
    luaJit_ = false;
    clearEntries();
    if (!Platform::Dll::freeLibrary(module, error))
        throw System::Exception::hresultError("FreeLibrary", freePlace, generalFailure, error.c_str());
}

int LuaModule::loadProgramChunk(lua_State* L, const char* text) const
{
    // The text must end in a null character, as its length is measured here. On success the
    // compiled function is left on the stack, not yet run; otherwise the error message is there.
    return luaL_loadbuffer(L, text, std::strlen(text), ProgramChunkName);
}

bool LuaModule::isProgramSource(const char* source)
{
    // Compares the characters, not the addresses, since the run time reports its own copy of the
    // name. The leading "=" is part of `source`, so it is compared too. A null source counts as a
    // script's.
    return source && std::strcmp(source, ProgramChunkName) == 0;
}

void LuaModule::clearEntries()
{
    // Takes each pointer by reference; by value only a copy would be cleared.
    forEachEntry([](auto& slot) { slot = nullptr; });
}

} // namespace Plugin
