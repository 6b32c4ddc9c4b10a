#include "platform/process/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform::Process {

namespace {

// The child's own stack until it runs the program: it shares the starter's
// memory until then (as posix_spawn's child does), so it must not use the
// starter's stack.
constexpr size_t ChildStackBytes = size_t{64} << 10;
// The exit status of a child that could not run the program; the starter
// reads the reason from the shared record instead.
constexpr int ChildSetupFailed = 127;
// The kernel's signal set: 64 signals.
constexpr size_t KernelSignalSetBytes = 8;

// What the child needs, made ready by the starter: until it runs the
// program the child shares the starter's memory, so it makes system calls
// directly and nothing else (no C library state, no sanitizer's
// interceptors, no handler of the editor).
struct ChildSetup {
    const char* program = nullptr;
    char* const* arguments = nullptr;
    char* const* environment = nullptr;
    int channel = -1;
    ChildLimits limits;
    pid_t starter = 0;
    // The errno value of the step that failed; written by the child, read
    // by the starter once the child has run the program or ended.
    int error = 0;
};

// The kernel's record of rt_sigaction.
struct KernelSignalAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

#define PLOMER2_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined", "leak")))

// A system call's result, or minus the error.
PLOMER2_CHILD_CODE long call(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
    const long result = ::syscall(number, a, b, c, d);
    return result == -1 ? -errno : result;
}

[[noreturn]] PLOMER2_CHILD_CODE void childFails(ChildSetup& setup, long error)
{
    setup.error = int(-error);
    for (;;)
        ::syscall(SYS_exit, ChildSetupFailed);
}

PLOMER2_CHILD_CODE void check(ChildSetup& setup, long result)
{
    if (result < 0)
        childFails(setup, result);
}

PLOMER2_CHILD_CODE void setLimit(ChildSetup& setup, int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    check(setup, call(SYS_setrlimit, resource, long(&value)));
}

// `fd` as the child's descriptor `target`, kept by the program.
PLOMER2_CHILD_CODE void placeDescriptor(ChildSetup& setup, int fd, int target)
{
    check(setup, fd == target ? call(SYS_fcntl, target, F_SETFD, 0) : call(SYS_dup3, fd, target, 0));
}

// Runs in the child, on its own stack, before the program.
PLOMER2_CHILD_CODE int runChild(void* data)
{
    ChildSetup& setup = *static_cast<ChildSetup*>(data);
    // Signals come blocked from the starter; the program starts with every
    // signal at its default.
    KernelSignalAction fallback{};
    fallback.handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            call(SYS_rt_sigaction, signal, long(&fallback), 0, KernelSignalSetBytes);

    // Ended with the thread that started it. A starter that ended before
    // this took hold has left the child to another parent: end at once.
    check(setup, call(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL));
    if (call(SYS_getppid) != setup.starter)
        childFails(setup, -ESRCH);

    const ChildLimits& limits = setup.limits;
    if (limits.memoryBytes)
        setLimit(setup, RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
    if (limits.processorSeconds)
        setLimit(setup, RLIMIT_CPU, limits.processorSeconds, limits.processorSeconds + 1);
    setLimit(setup, RLIMIT_CORE, 0, 0);
    // A real-time timer is kept across the program's start: the system ends
    // the child at its time (SIGALRM) whether or not the starter watches.
    if (limits.wallSeconds) {
        itimerval alarm{};
        alarm.it_value.tv_sec = limits.wallSeconds;
        check(setup, call(SYS_setitimer, ITIMER_REAL, long(&alarm), 0));
    }

    // The channel is close-on-exec in the starter; its copies are not.
    placeDescriptor(setup, setup.channel, STDIN_FILENO);
    placeDescriptor(setup, setup.channel, STDOUT_FILENO);
    const long discard = call(SYS_openat, AT_FDCWD, long("/dev/null"), O_WRONLY | O_CLOEXEC);
    check(setup, discard);
    placeDescriptor(setup, int(discard), STDERR_FILENO);
    check(setup, call(SYS_close_range, STDERR_FILENO + 1, ~0U, 0));

    const uint64_t none = 0;
    call(SYS_rt_sigprocmask, SIG_SETMASK, long(&none), 0, KernelSignalSetBytes);
    childFails(setup, call(SYS_execve, long(setup.program), long(setup.arguments), long(setup.environment)));
}

} // namespace

int startChild(const std::string& program, const std::vector<std::string>& arguments, int channel,
               const ChildLimits& limits, StartedChild& out)
{
    std::vector<char*> argumentList;
    for (const std::string& argument : arguments)
        argumentList.push_back(const_cast<char*>(argument.c_str()));
    argumentList.push_back(nullptr);
    ChildSetup setup;
    setup.program = program.c_str();
    setup.arguments = argumentList.data();
    setup.environment = environ;
    setup.channel = channel;
    setup.limits = limits;
    setup.starter = ::getpid();

    void* stack = ::mmap(nullptr, ChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                         -1, 0);
    if (stack == MAP_FAILED)
        return errno;
    // The child shares this process's memory until it runs the program, and
    // this thread waits until then (CLONE_VFORK); no signal may reach a
    // handler in it meanwhile.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    int ended = -1;
    const pid_t pid = ::clone(runChild, static_cast<char*>(stack) + ChildStackBytes,
                              CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &setup, &ended);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::munmap(stack, ChildStackBytes);
    if (pid < 0)
        return cloneError;
    if (setup.error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(ended);
        return setup.error;
    }
    out.pid = pid;
    out.ended = ended;
    return 0;
}

} // namespace Platform::Process
