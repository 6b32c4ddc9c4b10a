#pragma once

#include "plugin/LuaTypes.h"

#include <exception>

namespace Plugin {

class LuaModule;

namespace Detail {

// One protected call in progress on this thread: the engine whose Lua runs,
// and the first exception an API function threw during it.
struct LuaCallFrame {
    const LuaModule* module = nullptr;
    std::exception_ptr thrown;
    const void* function = nullptr;
    LuaCallFrame* outer = nullptr;
};

LuaCallFrame* currentLuaCallFrame();

// Turns the exception held by the frame into a Lua error that ends the
// running chunk; never returns.
int raiseHeldException(lua_State* L, LuaCallFrame* frame);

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
template <Lua::CFunction F>
int luaFunction(lua_State* L)
{
    Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    if (frame && frame->thrown)
        return Detail::raiseHeldException(L, frame);
    // Only the program's own exceptions are held: LuaJIT raises its errors
    // (luaL_error inside F) as foreign exceptions that catch (...) would
    // swallow, and they must travel on to Lua's pcall.
    try {
        return F(L);
    } catch (const std::exception&) {
        if (!frame)
            throw;
        frame->thrown = std::current_exception();
        frame->function = reinterpret_cast<const void*>(F);
    }
    return Detail::raiseHeldException(L, frame);
}

} // namespace Plugin
