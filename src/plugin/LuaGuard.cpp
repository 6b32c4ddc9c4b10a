/*
 * Runs lua_pcall under a fault guard and turns a fault, an escaped exception or one held by an API
 * function into a structured exception. Each protectedCall links a frame on its own C stack to the
 * previous one through a thread-local pointer, so nested calls keep their exceptions apart. The
 * API function wrappers store what was thrown in that frame, and protectedCall reads it once Lua
 * has returned.
 */
#include "plugin/LuaGuard.h"

#include "platform/dll/FaultGuard.h"
#include "platform/process/Recovery.h"
#include "plugin/LuaMemoryCap.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <cstring>

namespace Plugin {

namespace Detail {

namespace {

// Points into the stack of the innermost protectedCall on this thread; null outside any.
thread_local LuaCallFrame* currentFrame = nullptr;

struct PcallContext {
    const LuaModule* module;
    lua_State* L;
    int nargs, nresults, errfunc;
    int result = 0;
    std::exception_ptr crossed;
};

void invokePcall(void* pointer)
{
    auto* context = static_cast<PcallContext*>(pointer);
    try {
        context->result = context->module->lua_pcall(context->L, context->nargs, context->nresults, context->errfunc);
    } catch (...) {
        // Kept for protectedCall to report, so that no C++ exception unwinds through runGuarded.
        context->crossed = std::current_exception();
    }
}

std::string exceptionText(const std::exception_ptr& exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

LuaCallFrame* currentLuaCallFrame()
{
    return currentFrame;
}

bool insideApiFunction()
{
    const LuaCallFrame* frame = currentFrame;
    const char here = 0;
    // With apiFrame at 0x5000, code at 0x4f00 is inside; after an error jumped back to 0x5200, it
    // is not. A nested protectedCall starts with a null apiFrame, so its script code does not
    // count as inside.
    return frame && frame->apiFrame && static_cast<const void*>(&here) < frame->apiFrame;
}

int raiseHeldException(lua_State* L, LuaCallFrame* frame)
{
    // The text is only a placeholder; the real one stays in frame->thrown until protectedCall logs
    // it.
    return frame->module->luaL_error(L, "%s", "C++ exception");
}

int raiseKeptArgumentError(lua_State* L, LuaCallFrame* frame)
{
    return ScriptValueAccess(*frame->module, L).raiseKeptError();
}

} // namespace Detail

int protectedCall(const LuaModule& module, lua_State* L, int nargs, int nresults, int errfunc, const char* callName,
                  const char* place, bool* damaged)
{
    Detail::LuaCallFrame frame;
    frame.module = &module;
    frame.outer = Detail::currentFrame;
    Detail::PcallContext context{&module, L, nargs, nresults, errfunc, 0, nullptr};
    Platform::Dll::FaultInfo fault;

    Detail::currentFrame = &frame;
    bool returned = false;
    {
        // The state's memory cap holds while its Lua code runs.
        LuaMemoryCap::Enforcing capped(LuaMemoryCap::of(module, L));
        returned = Platform::Dll::runGuarded(&Detail::invokePcall, &context, fault);
    }
    // Must precede the throws below, or the pointer would outlive the frame.
    Detail::currentFrame = frame.outer;

    // Written before any throw, so a caller that catches the error can still read it.
    if (damaged)
        *damaged = false;
    System::Exception::StructuredInfo info;
    if (!returned) {
        info.code = fault.code;
        info.address = fault.address;
        std::memcpy(info.module, fault.module, sizeof info.module);
        if (damaged)
            *damaged = true;
    } else if (context.crossed) {
        System::Log::error(place, "%s", Detail::exceptionText(context.crossed).c_str());
        info.code = Platform::Process::cppExceptionCode;
        if (damaged)
            *damaged = true;
    } else if (frame.thrown) {
        // Checked before the result counts: even if the script's own pcall caught the error and
        // lua_pcall returned 0, the call fails.
        System::Log::error(place, "%s", Detail::exceptionText(frame.thrown).c_str());
        info.code = Platform::Process::cppExceptionCode;
        info.address = const_cast<void*>(frame.function);
        Platform::Dll::findModuleName(frame.function, info.module);
    } else {
        return context.result;
    }
    throw System::Exception::structured(callName, place, info);
}

} // namespace Plugin
