#pragma once

#include <cstddef>
#include <cstdint>

// The Lua 5.1 C interface as both run times export it, declared here
// because the program never links Lua: it reaches every function through
// the pointers of Plugin::LuaModule. Lua numbers are doubles and Lua
// integers 64-bit (ptrdiff_t on this platform).
struct lua_State;
struct lua_Debug;

namespace Plugin::Lua {

using Number = double;
using Integer = std::ptrdiff_t;
using CFunction = int (*)(lua_State* L);
using Hook = void (*)(lua_State* L, lua_Debug* ar);
// The memory function of a state: frees when nsize is 0, else (re)allocates
// and returns null when it cannot.
using Alloc = void* (*)(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

struct Reg {
    const char* name;
    CFunction func;
};

// Pseudo-indices and results of the 5.1 interface.
constexpr int registryIndex = -10000;
constexpr int environIndex = -10001;
constexpr int globalsIndex = -10002;
constexpr int upvalueIndex(int i) { return globalsIndex - i; }
constexpr int multipleResults = -1;

constexpr int ok = 0;
constexpr int errorRun = 2;
constexpr int errorSyntax = 3;
constexpr int errorMemory = 4;
constexpr int errorHandler = 5;

// What lua_gc does.
constexpr int gcCollect = 2;
constexpr int gcCount = 3;
constexpr int gcCountBytes = 4;

// The events of lua_sethook: masks, and the event numbers a hook is given
// in the first field (`int event`) of its lua_Debug.
constexpr int maskCall = 1 << 0;
constexpr int maskCount = 1 << 3;
constexpr int hookCall = 0;
constexpr int hookCount = 3;
struct DebugHead {
    int event;
};
// The whole activation record of the 5.1 debug interface, laid out alike by
// both run times (LUA_IDSIZE 60), for lua_getstack and lua_getinfo.
constexpr int idSize = 60;
struct DebugRecord {
    int event;
    const char* name;
    const char* namewhat;
    const char* what;
    const char* source;
    int currentline;
    int nups;
    int linedefined;
    int lastlinedefined;
    char short_src[idSize];
    int activeFunction; // the run time's own (i_ci)
};

constexpr int typeNone = -1;
constexpr int typeNil = 0;
constexpr int typeBoolean = 1;
constexpr int typeLightUserdata = 2;
constexpr int typeNumber = 3;
constexpr int typeString = 4;
constexpr int typeTable = 5;
constexpr int typeFunction = 6;
constexpr int typeUserdata = 7;
constexpr int typeThread = 8;

} // namespace Plugin::Lua
