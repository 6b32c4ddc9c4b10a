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
    // A place on the C stack in the frame of the innermost API function
    // that runs (luaFunction), or null. Requests for memory made deeper
    // than it come from that function (see insideApiFunction). Under Lua
    // 5.1 an error leaves it behind, higher than where work goes on.
    const void* apiFrame = nullptr;
};

LuaCallFrame* currentLuaCallFrame();

// Whether the code running on this thread is an API function or code it
// called (the stack grows down): a Lua error raised there would jump over
// the function's C++ frames under Lua 5.1 (their destructors would not
// run), so nothing there may fail that would not fail without the limit.
bool insideApiFunction();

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

namespace Detail {

// luaFunction and libraryFunction.
template <Lua::CFunction F, bool HoldsObjects>
int runFunction(lua_State* L)
{
    Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (frame && frame->thrown)
        return Detail::raiseHeldException(L, frame);
    // One kept by a function that then ended with a Lua error of its own
    // went with that error.
    if (frame)
        frame->argumentErrorKept = false;
    // Marks this frame on the C stack while F runs (put back as F returns;
    // a Lua error leaves it behind, above where work goes on after it).
    const char here = 0;
    const void* const outerApiFrame = frame ? frame->apiFrame : nullptr;
    if (frame && HoldsObjects)
        frame->apiFrame = &here;
    // Only the program's own exceptions are held: LuaJIT raises its errors
    // (luaL_error inside F) as foreign exceptions that catch (...) would
    // swallow, and they must travel on to Lua's pcall.
    try {
        const int results = F(L);
        if (frame)
            frame->apiFrame = outerApiFrame;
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
    if (frame)
        frame->apiFrame = outerApiFrame;
    if (frame && frame->thrown)
        return Detail::raiseHeldException(L, frame);
    return Detail::raiseKeptArgumentError(L, frame);
}

} // namespace Detail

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
//
// While F runs, no request for memory is refused for the run's limit
// (Detail::insideApiFunction): the function's C++ frames are not jumped
// over for that; the run ends at the script's next instruction.
template <Lua::CFunction F>
int luaFunction(lua_State* L)
{
    return Detail::runFunction<F, true>(L);
}

// luaFunction for the library functions the script states get in place of
// the run times' own: they hold no object with a destructor while they may
// raise (errors jump over their frames under Lua 5.1), and so they are
// refused memory past the run's limit as the run time's own code is.
template <Lua::CFunction F>
int libraryFunction(lua_State* L)
{
    return Detail::runFunction<F, false>(L);
}

} // namespace Plugin
