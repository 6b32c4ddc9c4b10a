#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Plugin {

namespace Detail {

// Runs call(context) under the crash guard. A hardware fault, or any
// exception that leaves the call, becomes the structured-exception error
// naming the call, the place, the code, the faulting address, its module
// and (when not null) the plug-in.
void runGuardedCall(void (*call)(void* context), void* context, const char* callText, const char* place,
                    const wchar_t* pluginName);

} // namespace Detail

// Every call into plug-in code goes through here: the arguments are bound
// into the callable, and a crash or an exception inside the plug-in comes
// back as an ordinary error that names it.
template <typename Call>
auto callPluginFunction(Call&& call, const char* callText, const char* place, const std::wstring& pluginName)
    -> decltype(call())
{
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        Detail::runGuardedCall([](void* context) { (*static_cast<std::remove_reference_t<Call>*>(context))(); },
                               &call, callText, place, pluginName.c_str());
    } else {
        struct Context {
            std::remove_reference_t<Call>* call;
            std::optional<Result> result;
        } context{&call, std::nullopt};
        Detail::runGuardedCall(
            [](void* pointer) {
                auto* c = static_cast<Context*>(pointer);
                c->result.emplace((*c->call)());
            },
            &context, callText, place, pluginName.c_str());
        return std::move(*context.result);
    }
}

// The guard of UninitializePlugin: its reports carry no plug-in name.
void callUninitializeFunction(void (*uninitialize)(), const char* place);

} // namespace Plugin
