#pragma once

#include <csignal>
#include <cstdint>
#include <string>

// What stands for the system's application recovery: a routine that the
// process runs, best effort, when it is about to die of a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or of an exception that reached
// std::terminate. The routine runs once per process, on the thread that
// failed; a second failure inside it ends the process at once, and a failure
// on another thread meanwhile waits for it. A watchdog ends the process when
// the routine has not returned within half a minute, so a lock held by the
// failed thread cannot keep a dead process alive. Afterwards the process dies
// of its original signal (abort for std::terminate), so core dumps and exit
// statuses stay as they would be. While a routine is registered, exit() and
// quick_exit() (called by code from others, on any thread: the program's own
// end unregisters first) run it too before the process ends.
namespace Platform::Process {

using RecoveryCallback = void (*)(void* parameter);

// RegisterApplicationRecoveryCallback: installs the handlers and keeps the
// callback with its parameter, replacing an earlier registration. The ping
// interval and flags are kept for the caller's sake only (there is no hang
// detection here). Returns 0, or an errno value (EINVAL for a null callback).
int registerRecoveryCallback(RecoveryCallback callback, void* parameter, uint32_t pingIntervalMs, uint32_t flags);

// UnregisterApplicationRecoveryCallback: puts back the signal handlers, the
// terminate handler and the alternate signal stack that were there before.
void unregisterRecoveryCallback();

// Whether a callback is registered now.
bool isRecoveryRegistered();

// ApplicationRecoveryFinished: the callback reports its end. The process
// ends right after the callback returns in any case; the result is logged
// to the standard error stream.
void recoveryFinished(bool success);

// The Windows exception code a fatal signal stands for, refined by the
// signal's si_code where that tells more (integer or floating-point divide,
// overflow): SIGSEGV 0xC0000005, SIGBUS 0xC0000006, SIGILL 0xC000001D,
// SIGFPE 0xC0000094 (integer divide by zero) and its relatives, SIGABRT
// 0xC0000409. Other signals give 0.
uint32_t exceptionCodeOfSignal(int signal, int code);

// SIGABRT that this process raised itself (abort(), raise()), not one sent
// by another process. Async-signal-safe.
bool isAbortOfThisProcess(int signal, const siginfo_t* info);

// Told of every fault (a signal the processor raised, not one sent) and
// every abort of this process (SIGABRT it raised itself; std::terminate,
// with a null `info`) that reaches the recovery handlers, before the
// recovery routine runs, on the failing thread; it runs inside the signal
// handler, so it must be async-signal-safe. Null: none.
using FaultObserver = void (*)(int signal, siginfo_t* info, void* context);
void setFaultObserver(FaultObserver observer);

// A file the handlers remove when they see the process end (a fatal
// signal, an abort, std::terminate, an exit() of others), before the
// routine runs: a record that says the process runs, so that the next start
// can tell an end whose cause was seen and reported from one that nothing in
// the process saw (a kill, an _exit()). An empty path, or one longer than
// PATH_MAX, sets none. Set on an ordinary thread; the handlers only read it.
void setSeenEndRecord(const std::string& path);

// Ends the process at once with `status`, without destructors or exit
// handlers, as the program chooses to when its close cannot wait any longer
// (the stop limit ran out, worker threads would not stop). An end the
// program chose is no unexplained one: the record set by setSeenEndRecord
// goes first, as for an end the handlers saw. Every such end of the program
// goes through here. Async-signal-safe.
[[noreturn]] void endProcessByChoice(int status);

// The code of the C++ exception that reached std::terminate.
constexpr uint32_t cppExceptionCode = 0xE06D7363;

// The code the routine reports for an exit() or quick_exit() while it is
// registered (an application-defined code: customer bit set).
constexpr uint32_t unexpectedExitCode = 0xE0455849;

// The code of the failure being recovered from (0 while none): what the
// callback reports when it logs.
uint32_t currentFatalCode();

} // namespace Platform::Process
