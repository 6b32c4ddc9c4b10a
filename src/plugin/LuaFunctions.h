#pragma once

#include "plugin/LuaTypes.h"

#include <array>
#include <vector>

namespace Plugin {

class LuaModule;

// The script API as Lua sees it: the object functions registered as the
// table `obj` and the helpers registered as global functions, by fixed
// names in a fixed order. The API code gives each name its function at
// start-up, before the first script runs; a name without a function yet is
// simply absent from the states. A name both tables hold ("mes", "rand",
// "rand1", "setfont") is one function reachable both ways.
class LuaFunctions {
public:
    static constexpr std::array<const char*, 29> objectNames = {
        "getpoint",   "mes",          "rand",         "rand1",     "interpolation", "effect",
        "draw",       "load",         "setfont",      "drawpoly",  "pixelshader",   "computeshader",
        "setoption",  "getoption",    "getvalue",     "setanchor", "getaudio",      "copybuffer",
        "clearbuffer", "getpixel",    "putpixel",     "copypixel", "pixeloption",   "getpixeldata",
        "putpixeldata", "getinfo",    "data",         "module",    "filter",
    };
    static constexpr std::array<const char*, 12> globalNames = {
        "OR", "AND", "XOR", "SHIFT", "RGB", "HSV", "mes", "rand", "rand1", "rotation", "setfont", "debug_print",
    };

    // The library functions replaced in every script state by versions
    // that keep to the run-time limit: the loaders of the base library,
    // the pattern functions, string.rep, table.sort and table.concat.
    static constexpr std::array<const char*, 2> baseNames = {"loadstring", "load"};
    static constexpr std::array<const char*, 5> stringNames = {"find", "match", "gmatch", "gsub", "rep"};
    static constexpr std::array<const char*, 3> tableNames = {"sort", "concat", "insert"};

    LuaFunctions();

    // Gives a name its function (wrapped with luaFunction<> so that its
    // exceptions stay out of Lua). A name of neither table throws.
    void define(const char* name, Lua::CFunction function);
    // Gives a base, string or table library name its replacement; an
    // unknown name throws.
    void defineBase(const char* name, Lua::CFunction function);
    void defineString(const char* name, Lua::CFunction function);
    void defineTable(const char* name, Lua::CFunction function);
    Lua::CFunction find(const char* name) const;
    // Whether a base library name has its replacement.
    bool definesBase(const char* name) const;

    // The defined entries in table order, ended by {null, null} as
    // luaL_register expects.
    std::vector<Lua::Reg> objectTable() const;
    std::vector<Lua::Reg> globalTable() const;

    std::vector<Lua::Reg> baseTable() const;
    std::vector<Lua::Reg> stringTable() const;
    std::vector<Lua::Reg> tableTable() const;

    // Registers the helpers under "_G" and the object functions under
    // "obj" in a state, and puts the defined base, string and table
    // replacements into its libraries when it has them; the run time's own function of
    // each replaced name is kept (see pushOriginal). The stack is left as
    // it was.
    void registerIn(const LuaModule& module, lua_State* L) const;

    // Pushes the run time's own function `library`.`name` that registerIn
    // replaced in the state (nil when it replaced none), for a replacement
    // that checks its arguments and bounds and leaves the work to it.
    static void pushOriginal(const LuaModule& module, lua_State* L, const char* library, const char* name);

    // Marks a state whose loaders take source text only: the replaced
    // load and loadstring answer a precompiled chunk with an error.
    static void refusePrecompiledChunks(const LuaModule& module, lua_State* L);
    static bool refusesPrecompiledChunks(const LuaModule& module, lua_State* L);

private:
    std::array<Lua::CFunction, objectNames.size()> objectFunctions_{};
    std::array<Lua::CFunction, globalNames.size()> globalFunctions_{};
    std::array<Lua::CFunction, baseNames.size()> baseFunctions_{};
    std::array<Lua::CFunction, stringNames.size()> stringFunctions_{};
    std::array<Lua::CFunction, tableNames.size()> tableFunctions_{};
};

} // namespace Plugin
