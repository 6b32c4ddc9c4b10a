#include "plugin/PluginCall.h"

#include "platform/dll/FaultGuard.h"
#include "platform/process/Recovery.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <cstring>

namespace Plugin::Detail {

namespace {

struct CallRecord {
    void (*call)(void*);
    void* context;
    std::exception_ptr thrown;
};

// Exceptions are caught inside the guarded frame so that they never unwind
// through the guard's own bookkeeping; they count as crossing the plug-in.
void invokeCatching(void* pointer)
{
    auto* record = static_cast<CallRecord*>(pointer);
    try {
        record->call(record->context);
    } catch (...) {
        record->thrown = std::current_exception();
    }
}

} // namespace

void runGuardedCall(void (*call)(void* context), void* context, const char* callText, const char* place,
                    const wchar_t* pluginName)
{
    CallRecord record{call, context, nullptr};
    Platform::Dll::FaultInfo fault;
    System::Exception::StructuredInfo info;
    if (Platform::Dll::runGuarded(&invokeCatching, &record, fault)) {
        if (!record.thrown)
            return;
        // Its own text is kept in the log; the report names the call.
        try {
            std::rethrow_exception(record.thrown);
        } catch (const std::exception& e) {
            System::Log::error(place, "%s", e.what());
        } catch (...) {
        }
        // An exception has no faulting instruction of its own.
        info.code = Platform::Process::cppExceptionCode;
        info.address = nullptr;
    } else {
        info.code = fault.code;
        info.address = fault.address;
        std::memcpy(info.module, fault.module, sizeof info.module);
    }
    if (pluginName)
        throw System::Exception::structuredPlugin(callText, place, info, pluginName);
    throw System::Exception::structured(callText, place, info);
}

} // namespace Plugin::Detail

namespace Plugin {

void callUninitializeFunction(void (*uninitialize)(), const char* place)
{
    Detail::runGuardedCall([](void* context) { reinterpret_cast<void (*)()>(context)(); },
                           reinterpret_cast<void*>(uninitialize), "(void (*)())uninitializeProc", place, nullptr);
}

} // namespace Plugin
