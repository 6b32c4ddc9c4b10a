#pragma once

#include "plugin/LuaTypes.h"

#include <exception>

namespace Plugin {

class LuaModule;

namespace Detail {

// One protected call in progress on this thread: the engine whose Lua runs,
// the first exception an API function threw during it, and whether script
// code that an argument read ran raised an error that waits to be raised in
// the script (ScriptValueAccess::getArgumentField).
struct LuaCallFrame {
    const LuaModule* module = nullptr;
    std::exception_ptr thrown;
    const void* function = nullptr;
    LuaCallFrame* outer = nullptr;
    bool argumentErrorKept = false;
};

LuaCallFrame* currentLuaCallFrame();

// Turns the exception held by the frame into a Lua error that ends the
// running chunk; never returns.
int raiseHeldException(lua_State* L, LuaCallFrame* frame);

// Thrown by an API function's argument read whose script code raised: the
// function ends at once, its C++ frames unwind, and luaFunction raises the
// kept error in the script. Not a std::exception, so that no handler of the
// API code takes it for one of the program's own failures.
struct ArgumentErrorKept {};

// Raises the error an argument read kept as the script's own error (as the
// script's own field access would have); never returns.
int raiseKeptArgumentError(lua_State* L, LuaCallFrame* frame);

} // namespace Detail

// Every lua_pcall of the program goes through here. A hardware fault inside
// the call, an exception that crosses the Lua frames, and an exception
// thrown by an API function (held by luaFunction below and carried past the
// Lua frames as a Lua error) all end the call and come back as the
// structured-exception error naming the call and the place (while it runs,
// the state's memory cap holds: see LuaMemoryCap); the original
// exception's text is logged first. Otherwise lua_pcall's result is
// returned. `damaged` (when given) is set when the state was left in the
// middle of running and must not be used again; an exception held by
// luaFunction leaves the state sound.
int protectedCall(const LuaModule& module, lua_State* L, int nargs, int nresults, int errfunc, const char* callName,
                  const char* place, bool* damaged = nullptr);

// The form in which API functions are registered in Lua: the program's
// exceptions (std::exception) never unwind through the Lua library (whose C frames would be skipped or left
// half-done); they are held and reported by the enclosing protectedCall.
// Once an API function has thrown, every later API call of the same
// protected call fails at once, so a script that catches the error with
// its own pcall cannot go on as if nothing happened.
//
// An error raised by script code that an argument read ran (a metamethod of
// a table the script passed, or the run-time limit inside one) is the
// script's own: it is raised in the script as it is, once F's frames are
// gone, whether F stopped at it or went on.
template <Lua::CFunction F>
int luaFunction(lua_State* L)
{
    Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (frame && frame->thrown)
        return Detail::raiseHeldException(L, frame);
    // One kept by a function that then ended with a Lua error of its own
    // went with that error.
    if (frame)
        frame->argumentErrorKept = false;
    // Only the program's own exceptions are held: LuaJIT raises its errors
    // (luaL_error inside F) as foreign exceptions that catch (...) would
    // swallow, and they must travel on to Lua's pcall.
    try {
        const int results = F(L);
        if (!frame || !frame->argumentErrorKept)
            return results;
    } catch (const Detail::ArgumentErrorKept&) {
        // Raised below, outside the handler.
    } catch (const std::exception&) {
        if (!frame)
            throw;
        frame->thrown = std::current_exception();
        frame->function = reinterpret_cast<const void*>(F);
    }
    if (frame && frame->thrown)
        return Detail::raiseHeldException(L, frame);
    return Detail::raiseKeptArgumentError(L, frame);
}

} // namespace Plugin
