#pragma once

#include "plugin/LuaTypes.h"

#include <cstddef>
#include <string>

namespace Plugin {

// One Lua run-time library, loaded at run time, and the 45 entry points the
// program calls, taken by name in the order of entryNames (then the groups
// after them). Every call into Lua goes through these pointers.
class LuaModule {
public:
    LuaModule() = default;
    ~LuaModule() = default;
    LuaModule(const LuaModule&) = delete;
    LuaModule& operator=(const LuaModule&) = delete;

    // Loads the library and takes its entry points; nothing when it is
    // loaded already. A library that cannot be loaded, or one missing an
    // entry point, throws (LoadLibraryW / GetProcAddress); after a missing
    // entry point the library is unloaded again and every pointer cleared,
    // so that nothing calls through a half-filled table and a later call
    // tries the whole load afresh.
    void loadModule(const std::wstring& fileName);
    // Unloads the library; nothing when none is loaded.
    void freeModule();

    bool isLoaded() const { return module_ != nullptr; }

    Lua::Number (*luaL_checknumber)(lua_State*, int) = nullptr;
    Lua::Integer (*luaL_checkinteger)(lua_State*, int) = nullptr;
    const char* (*luaL_checklstring)(lua_State*, int, size_t*) = nullptr;
    int (*lua_pcall)(lua_State*, int, int, int) = nullptr;
    const char* (*lua_tolstring)(lua_State*, int, size_t*) = nullptr;
    int (*luaL_loadstring)(lua_State*, const char*) = nullptr;
    void (*lua_settop)(lua_State*, int) = nullptr;
    void (*luaL_register)(lua_State*, const char*, const Lua::Reg*) = nullptr;
    void (*luaL_openlibs)(lua_State*) = nullptr;
    lua_State* (*luaL_newstate)() = nullptr;
    void (*lua_close)(lua_State*) = nullptr;
    void (*lua_pushnumber)(lua_State*, Lua::Number) = nullptr;
    void (*lua_pushnil)(lua_State*) = nullptr;
    Lua::Number (*lua_tonumber)(lua_State*, int) = nullptr;
    Lua::Integer (*lua_tointeger)(lua_State*, int) = nullptr;
    void (*lua_pushinteger)(lua_State*, Lua::Integer) = nullptr;
    int (*lua_gettop)(lua_State*) = nullptr;
    void (*lua_createtable)(lua_State*, int, int) = nullptr;
    void (*lua_pushboolean)(lua_State*, int) = nullptr;
    int (*lua_isnumber)(lua_State*, int) = nullptr;
    int (*lua_isstring)(lua_State*, int) = nullptr;
    int (*lua_sethook)(lua_State*, Lua::Hook, int, int) = nullptr;
    int (*luaL_error)(lua_State*, const char*, ...) = nullptr;
    int (*lua_type)(lua_State*, int) = nullptr;
    void (*lua_pushstring)(lua_State*, const char*) = nullptr;
    void (*lua_pushlightuserdata)(lua_State*, void*) = nullptr;
    void* (*lua_touserdata)(lua_State*, int) = nullptr;
    int (*lua_toboolean)(lua_State*, int) = nullptr;
    int (*lua_isuserdata)(lua_State*, int) = nullptr;
    void* (*lua_newuserdata)(lua_State*, size_t) = nullptr;
    int (*lua_next)(lua_State*, int) = nullptr;
    size_t (*lua_objlen)(lua_State*, int) = nullptr;
    int (*luaopen_base)(lua_State*) = nullptr;
    int (*luaopen_math)(lua_State*) = nullptr;
    int (*luaopen_string)(lua_State*) = nullptr;
    int (*luaopen_table)(lua_State*) = nullptr;
    void (*lua_pushcclosure)(lua_State*, Lua::CFunction, int) = nullptr;

    // Taken after the 45, by the same rules: the memory function and the
    // collector, through which every state gets its memory cap.
    Lua::Alloc (*lua_getallocf)(lua_State*, void**) = nullptr;
    void (*lua_setallocf)(lua_State*, Lua::Alloc, void*) = nullptr;
    int (*lua_gc)(lua_State*, int, int) = nullptr;

    // Taken after those, by the same rules: what the library functions the
    // script states get in place of the run times' own (the pattern
    // functions, table.sort, string.rep) need beyond the 45.
    void (*lua_pushlstring)(lua_State*, const char*, size_t) = nullptr;
    void (*lua_pushvalue)(lua_State*, int) = nullptr;
    void (*lua_replace)(lua_State*, int) = nullptr;
    void (*luaL_checkstack)(lua_State*, int, const char*) = nullptr;
    int (*luaL_argerror)(lua_State*, int, const char*) = nullptr;

    // Taken after the raw entries below, by the same rules: the threads and
    // the calls of a running script: the thread of a coroutine value, which
    // the state's resume keeps track of (LuaResumeChain), and the function
    // running at a level of the stack with its line.
    lua_State* (*lua_tothread)(lua_State*, int) = nullptr;
    int (*lua_getstack)(lua_State*, int, lua_Debug*) = nullptr;
    int (*lua_getinfo)(lua_State*, const char*, lua_Debug*) = nullptr;
    // The C function of a library function (null for one the run time
    // runs as code of its own, as LuaJIT does its fast functions): a
    // replacement calls the run time's own in its own frame, so that the
    // run time's errors name the function as the script called it.
    Lua::CFunction (*lua_tocfunction)(lua_State*, int) = nullptr;
    // The upvalue of a function, pushed (with its name; null when there is
    // none): a replacement that runs the library's own function in its own
    // frame gives itself the upvalues that function reads.
    const char* (*lua_getupvalue)(lua_State*, int, int) = nullptr;
    // Compiles a text under a chunk name of the caller's.
    int (*luaL_loadbuffer)(lua_State*, const char*, size_t, const char*) = nullptr;

    // The chunk name of the program's own Lua code in a script state (the
    // library replacements' helpers): a position in such code means
    // nothing to a script's author, and the run-time limit's error names
    // the script's line instead.
    static constexpr const char* ProgramChunkName = "=(program)";
    // Compiles the program's own code under ProgramChunkName; the result
    // of luaL_loadbuffer.
    int loadProgramChunk(lua_State* L, const char* text) const;
    // Whether a function's source (lua_Debug's `source`) is such code.
    static bool isProgramSource(const char* source);

    // Which run time the library is, known from its exports once it is
    // loaded: LuaJIT keeps one hook for a whole state and has extensions
    // of its own (the %g pattern class, xpcall's arguments, ...), where
    // Lua 5.1 keeps a hook for each thread.
    bool isLuaJit() const { return luaJit_; }

    // The entry-point names in member order.
    static constexpr size_t entryCount = 45;
    static const char* const entryNames[entryCount];
    static constexpr size_t memoryEntryCount = 3;
    static const char* const memoryEntryNames[memoryEntryCount];
    static constexpr size_t stringEntryCount = 6;
    static const char* const stringEntryNames[stringEntryCount];
    // Taken after those, by the same rules: the raw store through which the
    // program writes into script tables, and the raise of a value a
    // script's code raised (both private, as below).
    static constexpr size_t rawEntryCount = 2;
    static const char* const rawEntryNames[rawEntryCount];
    static constexpr size_t stackEntryCount = 6;
    static const char* const stackEntryNames[stackEntryCount];

private:
    // The entry points that run script code: the field functions and
    // lua_lessthan honour metamethods, and lua_call is unprotected; the raw ones take any value
    // for a table. The program reaches script values only through
    // ScriptValueAccess, which keeps them raw and checked, and runs script
    // code only inside a protected call.
    friend class ScriptValueAccess;
    void (*lua_setfield)(lua_State*, int, const char*) = nullptr;
    void (*lua_getfield)(lua_State*, int, const char*) = nullptr;
    void (*lua_settable)(lua_State*, int) = nullptr;
    void (*lua_gettable)(lua_State*, int) = nullptr;
    void (*lua_rawget)(lua_State*, int) = nullptr;
    void (*lua_rawgeti)(lua_State*, int, int) = nullptr;
    void (*lua_rawseti)(lua_State*, int, int) = nullptr;
    void (*lua_call)(lua_State*, int, int) = nullptr;
    // Of the string entries above, kept in their order when taken.
    int (*lua_lessthan)(lua_State*, int, int) = nullptr;
    void (*lua_rawset)(lua_State*, int) = nullptr;
    // Raises the value on top as a Lua error; never returns.
    int (*lua_error)(lua_State*) = nullptr;

    template <typename F>
    void forEachEntry(F&& f);
    void clearEntries();

    void* module_ = nullptr;
    bool luaJit_ = false;
};

} // namespace Plugin
