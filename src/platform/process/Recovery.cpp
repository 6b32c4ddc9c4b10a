#include "platform/process/Recovery.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace Platform::Process {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t fatalSignalCount = sizeof fatalSignals / sizeof fatalSignals[0];

// Room for the recovery routine when the failure was a stack overflow: it
// saves a whole project, so it gets far more than the usual few pages. The
// memory is only touched as far as it is used.
constexpr size_t alternateStackSize = 4u << 20;

// The routine may not take longer than this once a failure has happened.
constexpr unsigned watchdogSeconds = 30;

enum Phase : int { Idle = 0, Running = 1, Finished = 2 };

// Read by the handlers: plain atomics, lock-free, so a handler never waits
// on anything the failed thread could hold.
std::atomic<RecoveryCallback> registeredCallback{nullptr};
std::atomic<void*> registeredParameter{nullptr};
std::atomic<int> phase{Idle};
std::atomic<long> recoveringThread{0};
std::atomic<uint32_t> fatalCode{0};
std::atomic<FaultObserver> faultObserver{nullptr};

// What registration replaced, put back by unregistering. Registration runs
// on ordinary threads only; the mutex keeps two registrations apart.
std::mutex registrationMutex;
bool installed = false;
struct sigaction previousActions[fatalSignalCount];
std::terminate_handler previousTerminate = nullptr;
void* alternateStack = nullptr;
bool alternateStackInstalled = false;
stack_t previousAlternateStack{};
long alternateStackThread = 0;

// The record removed when the handlers see the end; its bytes are written
// only while `seenEndRecordSet` is false.
char seenEndRecord[PATH_MAX + 1] = {};
std::atomic<bool> seenEndRecordSet{false};

static_assert(std::atomic<RecoveryCallback>::is_always_lock_free);
static_assert(std::atomic<long>::is_always_lock_free);
static_assert(std::atomic<FaultObserver>::is_always_lock_free);

long currentThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// Async-signal-safe output: no allocation, no stdio.
void writeText(const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void writeNumber(long value)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\0';
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    writeText(p);
}

void writeHex(uint32_t value)
{
    char text[11] = "0x00000000";
    for (int i = 0; i < 8; ++i)
        text[9 - i] = "0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
    writeText(text);
}

void resetToDefault(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Runs the callback once per process. True when this call ran it.
bool runRecovery(uint32_t code)
{
    const long self = currentThreadId();
    int expected = Idle;
    if (phase.compare_exchange_strong(expected, Running)) {
        recoveringThread.store(self);
        fatalCode.store(code);
        // First: the routine may not come back.
        if (seenEndRecordSet.load(std::memory_order_acquire))
            ::unlink(seenEndRecord);
        const RecoveryCallback callback = registeredCallback.load();
        if (callback) {
            // The default action of SIGALRM ends the process.
            resetToDefault(SIGALRM);
            ::alarm(watchdogSeconds);
            try {
                callback(registeredParameter.load());
            } catch (...) {
                writeText("plomer2: the recovery routine threw.\n");
            }
            ::alarm(0);
        }
        phase.store(Finished);
        return true;
    }
    if (expected == Running && recoveringThread.load() != self) {
        // Another thread is saving the project: let it finish before this
        // thread takes the process down.
        while (phase.load() == Running) {
            struct timespec pause {0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // A failure inside the routine itself, or after it: nothing more to do.
    return false;
}

// A positive code: raised by the processor at an instruction of this
// thread, not sent by kill. SIGABRT that this process raised: abort().
bool observed(int signal, const siginfo_t* info)
{
    if (!info)
        return false;
    return info->si_code > 0 || isAbortOfThisProcess(signal, info);
}

void signalHandler(int signal, siginfo_t* info, void* context)
{
    const int errnoSaved = errno;
    const uint32_t code = exceptionCodeOfSignal(signal, info ? info->si_code : 0);
    if (const FaultObserver observer = faultObserver.load(); observer && observed(signal, info))
        observer(signal, info, context);
    if (phase.load() == Idle) {
        writeText("plomer2: fatal signal ");
        writeNumber(signal);
        writeText(" (exception code ");
        writeHex(code);
        writeText(") in thread ");
        writeNumber(currentThreadId());
        writeText("\n");
    }
    runRecovery(code);
    // End as the signal would have ended the process: the raised copy is
    // delivered once the handler returns (the signal is blocked meanwhile),
    // and a fault that returns to its instruction faults again.
    resetToDefault(signal);
    ::raise(signal);
    errno = errnoSaved;
}

[[noreturn]] void terminateHandler()
{
    if (const FaultObserver observer = faultObserver.load())
        observer(SIGABRT, nullptr, nullptr);
    if (phase.load() == Idle) {
        writeText("plomer2: terminate called");
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                writeText(": ");
                writeText(e.what());
            } catch (...) {
                writeText(": unknown exception");
            }
        }
        writeText("\n");
    }
    runRecovery(cppExceptionCode);
    resetToDefault(SIGABRT);
    std::abort();
}

// exit() or quick_exit() while the routine is registered: code from others
// ends the process (the program unregisters before its own end). Runs on
// the thread that called it, among the other exit handlers.
void exitHandler()
{
    if (!registeredCallback.load())
        return;
    if (phase.load() == Idle) {
        writeText("plomer2: exit called in thread ");
        writeNumber(currentThreadId());
        writeText("\n");
    }
    runRecovery(unexpectedExitCode);
}

void installAlternateStack()
{
    if (alternateStackInstalled)
        return;
    if (!alternateStack)
        alternateStack = std::malloc(alternateStackSize);
    if (!alternateStack)
        return;
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = alternateStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, &previousAlternateStack) == 0) {
        alternateStackInstalled = true;
        alternateStackThread = currentThreadId();
    }
}

void removeAlternateStack()
{
    if (!alternateStackInstalled)
        return;
    // The stack belongs to the thread that registered; another thread can
    // neither take it back nor free memory that thread may still use.
    if (alternateStackThread != currentThreadId())
        return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK))
        return;
    if (::sigaltstack(&previousAlternateStack, nullptr) == 0) {
        alternateStackInstalled = false;
        std::free(alternateStack);
        alternateStack = nullptr;
    }
}

} // namespace

bool isAbortOfThisProcess(int signal, const siginfo_t* info)
{
    return signal == SIGABRT && info && (info->si_code == SI_TKILL || info->si_code == SI_USER) &&
           info->si_pid == ::getpid();
}

uint32_t exceptionCodeOfSignal(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        return 0xC0000005; // access violation
    case SIGBUS:
        return 0xC0000006; // in-page error: a mapped file went away
    case SIGILL:
        return 0xC000001D; // illegal instruction
    case SIGABRT:
        return 0xC0000409; // the run time's fast-fail of abort()
    case SIGFPE:
        switch (code) {
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000094; // integer divide by zero
        }
    default:
        return 0;
    }
}

int registerRecoveryCallback(RecoveryCallback callback, void* parameter, uint32_t pingIntervalMs, uint32_t flags)
{
    if (!callback)
        return EINVAL;
    std::lock_guard lock(registrationMutex);
    registeredParameter.store(parameter);
    registeredCallback.store(callback);
    if (installed)
        return 0;

    installAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = &signalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < fatalSignalCount; ++i) {
        if (::sigaction(fatalSignals[i], &action, &previousActions[i]) != 0) {
            const int error = errno;
            for (size_t j = 0; j < i; ++j)
                ::sigaction(fatalSignals[j], &previousActions[j], nullptr);
            removeAlternateStack();
            registeredCallback.store(nullptr);
            registeredParameter.store(nullptr);
            return error;
        }
    }
    previousTerminate = std::set_terminate(&terminateHandler);
    // Exit handlers cannot be taken back: they stay, and do nothing while
    // no routine is registered.
    static bool exitHandled = false;
    if (!exitHandled) {
        exitHandled = true;
        std::atexit(&exitHandler);
        std::at_quick_exit(&exitHandler);
    }
    installed = true;
    return 0;
}

void unregisterRecoveryCallback()
{
    std::lock_guard lock(registrationMutex);
    registeredCallback.store(nullptr);
    registeredParameter.store(nullptr);
    if (!installed)
        return;
    for (size_t i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    std::set_terminate(previousTerminate);
    previousTerminate = nullptr;
    removeAlternateStack();
    installed = false;
}

bool isRecoveryRegistered()
{
    return registeredCallback.load() != nullptr;
}

void recoveryFinished(bool success)
{
    writeText(success ? "plomer2: recovery finished.\n" : "plomer2: recovery failed.\n");
}

void setFaultObserver(FaultObserver observer)
{
    faultObserver.store(observer);
}

void setSeenEndRecord(const std::string& path)
{
    seenEndRecordSet.store(false, std::memory_order_release);
    if (path.empty() || path.size() > PATH_MAX)
        return;
    std::memcpy(seenEndRecord, path.c_str(), path.size() + 1);
    seenEndRecordSet.store(true, std::memory_order_release);
}

void endProcessByChoice(int status)
{
    if (seenEndRecordSet.load(std::memory_order_acquire))
        ::unlink(seenEndRecord);
    std::_Exit(status);
}

uint32_t currentFatalCode()
{
    return fatalCode.load();
}

} // namespace Platform::Process
