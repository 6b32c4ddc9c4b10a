#pragma once

#include <cstdint>
#include <string>

// What stands for a structured-exception frame around a call into code
// from others (plug-in DLLs). While a guarded call runs on a thread, a
// hardware fault on that thread (SIGSEGV, SIGBUS, SIGFPE, SIGILL) does not
// end the process: the thread leaves the faulting code and the guard
// reports the Windows code the signal stands for, the address of the
// faulting instruction and the module that holds it. Best effort: the code
// that faulted is abandoned without cleaning up after itself, which is what
// a structured exception does to frames without handlers too. Faults on
// threads without an active guard go to whatever handled them before
// (the crash recovery routine, or the default action).
namespace Platform::Dll {

struct FaultInfo {
    uint32_t code = 0;
    void* address = nullptr;
    char module[256] = "unknown";
};

using GuardedFunction = void (*)(void* context);

// Takes the fault signals and SIGABRT over now (runGuarded does so too), so
// that a fault outside any guard, or an abort(), is seen before it ends the
// process.
void installFaultGuard();

// Runs function(context). True when it returned (or threw: a C++ exception
// passes through unchanged); false when it faulted, with `info` filled in.
bool runGuarded(GuardedFunction function, void* context, FaultInfo& info);

// The file name (no folder, at most 255 characters) of the loaded module
// whose mapped segments hold the address; "unknown" when none does.
void findModuleName(const void* address, char (&module)[256]);

} // namespace Platform::Dll
