#include "platform/dll/FaultGuard.h"

#include "platform/dll/ModuleFaultRecord.h"
#include "platform/encoding/Utf8Cut.h"
#include "platform/process/Recovery.h"

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <link.h>
#include <mutex>
#include <ucontext.h>
#include <unistd.h>

namespace Platform::Dll {

namespace {

// The faults a guard takes, and abort(): a plug-in that aborts is not
// taken back from, but named at the next start.
constexpr int guardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int guardedSignalCount = sizeof guardedSignals / sizeof guardedSignals[0];

struct GuardFrame {
    sigjmp_buf jump;
    uint32_t code = 0;
    void* address = nullptr;
};

// The innermost active guard of this thread; read by the signal handler,
// so a plain pointer in initial-exec storage.
thread_local GuardFrame* currentFrame = nullptr;

std::mutex installMutex;
// What handled each signal before this guard took it over; faults outside
// a guard are passed on to it.
struct sigaction previousActions[guardedSignalCount];

void* faultingInstruction(siginfo_t* info, void* context)
{
    auto* ucontext = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    if (ucontext)
        return reinterpret_cast<void*>(ucontext->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (ucontext)
        return reinterpret_cast<void*>(ucontext->uc_mcontext.pc);
#endif
    return info ? info->si_addr : nullptr;
}

void forwardSignal(int index, int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = previousActions[index];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
        return;
    }
    // Default action: a synchronous fault repeats when the handler returns
    // and then ends the process as it would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    if (info && info->si_code <= 0)
        ::raise(signal);
}

void faultHandler(int signal, siginfo_t* info, void* context)
{
    int index = 0;
    while (index < guardedSignalCount && guardedSignals[index] != signal)
        ++index;
    if (Platform::Process::isAbortOfThisProcess(signal, info)) {
        // The process ends: when a watched plug-in called abort(), the
        // next start is told which one.
        recordModuleOnStack();
        if (index < guardedSignalCount)
            forwardSignal(index, signal, info, context);
        return;
    }
    GuardFrame* frame = currentFrame;
    // Only a fault of this thread's own guarded call is taken; a signal
    // sent from elsewhere (kill) is not a fault of the call.
    if (frame && info && info->si_code > 0) {
        currentFrame = nullptr;
        frame->code = Platform::Process::exceptionCodeOfSignal(signal, info->si_code);
        frame->address = faultingInstruction(info, context);
        ::siglongjmp(frame->jump, 1);
    }
    // A fault no guard takes ends the process: when it lies in a watched
    // plug-in's code, the next start is told which plug-in it was.
    if (info && info->si_code > 0)
        recordModuleFault(faultingInstruction(info, context));
    if (index < guardedSignalCount)
        forwardSignal(index, signal, info, context);
}

// What the crash recovery's own handlers tell of a fault or an abort when
// they took the signals over after this guard.
void observeFault(int signal, siginfo_t* info, void* context)
{
    if (signal == SIGABRT)
        recordModuleOnStack();
    else if (info)
        recordModuleFault(faultingInstruction(info, context));
}

// Takes the signals over, and takes them back whenever someone installed a
// handler of their own since (the crash recovery registers after start-up);
// theirs is kept as the one faults outside guards go to.
void ensureInstalled()
{
    std::lock_guard lock(installMutex);
    Platform::Process::setFaultObserver(&observeFault);
    for (int i = 0; i < guardedSignalCount; ++i) {
        struct sigaction current {};
        if (::sigaction(guardedSignals[i], nullptr, &current) != 0)
            continue;
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &faultHandler)
            continue;
        struct sigaction action {};
        action.sa_sigaction = &faultHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        struct sigaction old {};
        if (::sigaction(guardedSignals[i], &action, &old) == 0)
            previousActions[i] = old;
    }
}

struct ModuleSearch {
    uintptr_t address;
    const char* name = nullptr;
    bool found = false;
    bool program = false;
};

int visitModule(dl_phdr_info* module, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = module->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uintptr_t begin = module->dlpi_addr + header.p_vaddr;
        if (search->address >= begin && search->address - begin < header.p_memsz) {
            search->found = true;
            search->name = module->dlpi_name;
            search->program = !module->dlpi_name || !module->dlpi_name[0];
            return 1;
        }
    }
    return 0;
}

void copyFileName(const char* path, char (&module)[256])
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // The name's start, cut to the buffer.
    const size_t length = Platform::Encoding::utf8Prefix(name, std::strlen(name), sizeof module - 1);
    std::memcpy(module, name, length);
    module[length] = '\0';
}

} // namespace

void installFaultGuard() { ensureInstalled(); }

bool runGuarded(GuardedFunction function, void* context, FaultInfo& info)
{
    ensureInstalled();
    GuardFrame frame;
    GuardFrame* const outer = currentFrame;
    if (sigsetjmp(frame.jump, 1) != 0) {
        currentFrame = outer;
        info.code = frame.code;
        info.address = frame.address;
        findModuleName(frame.address, info.module);
        return false;
    }
    currentFrame = &frame;
    try {
        function(context);
    } catch (...) {
        currentFrame = outer;
        throw;
    }
    currentFrame = outer;
    return true;
}

void findModuleName(const void* address, char (&module)[256])
{
    ModuleSearch search{reinterpret_cast<uintptr_t>(address)};
    ::dl_iterate_phdr(&visitModule, &search);
    if (!search.found) {
        std::strcpy(module, "unknown");
        return;
    }
    if (!search.program) {
        copyFileName(search.name, module);
        return;
    }
    // The program itself is listed without a name.
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        std::strcpy(module, "unknown");
        return;
    }
    path[length] = '\0';
    copyFileName(path, module);
}

} // namespace Platform::Dll
