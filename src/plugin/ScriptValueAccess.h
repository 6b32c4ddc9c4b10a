#pragma once

#include "plugin/LuaTypes.h"

namespace Plugin {

class LuaModule;

// The one way the program reaches into the tables of a script state: the
// globals, `obj` and its fields, tables a script hands to API functions,
// tables the program makes for a script, the registry.
//
// A script can give any table a metatable, and the run times' own field
// functions (lua_getfield and its kin) run its metamethods. Much of the
// program's access happens outside the script's protected call, before and
// after the run, where the limit's hook is off: an error there would end
// the process ("unprotected error") and a loop would never end. Inside an
// API function an error would jump over C++ frames. So every read and write
// here is raw: it sees the table's own contents and runs no script code,
// whatever metatable the table carries. A value that is no table reads as
// nil and takes no writes (the raw entry points would take it for a table
// and crash).
//
// Only four operations run script code: the value of a table for a key the
// script gave (a library function's table argument, as string.gsub's
// replacement), the call of a script's function, the comparison of two
// values by `<` (table.sort's), and the field of a table the script handed
// to an API or module function (getArgumentField). They belong to functions
// the script itself called and run script code only inside a protected
// call, where the run's hook keeps them to the limit and an error ends that
// call.
//
// The run times' entry points that honour metamethods or call unprotected
// are private to LuaModule and reachable only through this class.
//
// Used by the thread that holds the global Lua lock (the state's owner).
class ScriptValueAccess {
public:
    ScriptValueAccess(const LuaModule& lua, lua_State* L) : lua_(lua), L_(L) {}

    // Pushes t[key] of the table at `index` (a stack index or a
    // pseudo-index: globals, registry).
    void getField(int index, const char* key) const;
    // t[key] = the value on top of the stack, which is popped.
    void setField(int index, const char* key) const;
    // The same for a key that is a program address (a light userdata, which
    // no script can make for that address): quicker than a text key.
    void getByAddress(int index, const void* key) const;
    void setByAddress(int index, const void* key) const;
    // Pushes t[element] of the table at `index`.
    void getElement(int index, int element) const;
    // t[element] = the value on top of the stack, which is popped.
    void setElement(int index, int element) const;
    // t[key] as a number: 0 for a value that is no number or numeric text;
    // the stack is left as it was.
    double fieldNumber(int index, const char* key) const;
    // Whether the value at `index` is a table.
    bool isTable(int index) const;

    // Inside a protected call only; `place` names the caller when it is
    // not. Pushes t[k] for the value t at `index` and the key on top (which
    // is popped), honouring metamethods, as the library's own functions do.
    void indexInRun(int index, const char* place) const;
    // Calls the function below the `arguments` values on top, leaving
    // `results` values (Lua::multipleResults: all); an error ends the
    // enclosing protected call.
    void callInRun(int arguments, int results, const char* place) const;
    // Whether the value at `a` is less than the one at `b`, honouring
    // `__lt`, as the library's own comparisons do.
    bool lessThanInRun(int a, int b, const char* place) const;

    // Pushes t[key] of the value t at `index`, a table the script handed to
    // the API or module function now running, as the script itself would
    // read it. While the script's call runs on this thread (inside a
    // protected call) that is the run time's own field access, metamethods
    // included, under the run's limit; outside it the read is raw, as every
    // other read here. A value that is no table reads as nil.
    //
    // The script code runs in a protected call of its own, so an error it
    // raises (its own, or the limit's) unwinds none of the caller's frames
    // (a module's among them): nil is pushed instead, the error is kept, and
    // false returned. Every later argument read of the call then gives nil
    // at once, without running script code, and the function that Lua
    // called raises the kept error when it ends: luaFunction does so for
    // the API functions, the module bridge for module functions.
    bool getArgumentField(int index, const char* key) const;
    // Raises the kept error of an argument read in the script; never
    // returns. Only from the function Lua called, with no C++ object of its
    // own alive.
    int raiseKeptError() const;

private:
    // t[k] for the table and the key below it, run by getArgumentField in a
    // protected call of its own, inside the script's call.
    static int indexAsScriptSees(lua_State* L);
    int absolute(int index) const;
    static void requireProtectedCall(const char* place);

    const LuaModule& lua_;
    lua_State* L_;
};

} // namespace Plugin
