#include "platform/gpu/CompilerProcess.h"

#include "platform/dll/LibraryLookup.h"
#include "platform/encoding/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform::Gpu {

namespace {

namespace Protocol = CompilerProtocol;
using Clock = std::chrono::steady_clock;

constexpr uint64_t BytesPerMebibyte = uint64_t{1} << 20;
// Bytes read from the compiler at a time.
constexpr size_t ReadChunkBytes = size_t{1} << 16;

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

Protocol::Reply failure(const Protocol::Request& request, const std::string& why)
{
    Protocol::Reply reply;
    reply.messages = request.name + ": error: " + why;
    return reply;
}

std::string errnoText(const char* call, int error)
{
    return std::string(call) + " failed: " + std::strerror(error);
}

bool isExecutableFile(const std::string& path)
{
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

const std::string& compilerProgram()
{
    static const std::string program =
        findCompilerProgram(Encoding::toUtf8(Dll::programFolder()), PLOMER2_SHADER_COMPILER_BUILT_AT);
    return program;
}

double processorTime(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The limits of the started compiler, set before it is sent anything: its
// address space, its processor time (the system stops it with SIGXCPU at
// the limit and with SIGKILL a second later) and no core file.
int limit(pid_t pid, const CompileBound& bound)
{
    const rlimit memory{bound.memoryBytes, bound.memoryBytes};
    const rlimit processor{bound.processorSeconds, bound.processorSeconds + 1};
    const rlimit core{0, 0};
    if (::prlimit(pid, RLIMIT_AS, &memory, nullptr) != 0 || ::prlimit(pid, RLIMIT_CPU, &processor, nullptr) != 0 ||
        ::prlimit(pid, RLIMIT_CORE, &core, nullptr) != 0)
        return errno;
    return 0;
}

// posix_spawn of the compiler with `channel` as its standard input and
// output, the standard error discarded, no other descriptor of ours, and
// every signal at its default, unblocked.
int spawn(const std::string& program, int channel, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// The exchange with one started compiler: the request out, the reply in,
// until the compiler has ended or the deadline has passed.
struct Exchange {
    Exchange(int channel, int ended, const std::string& request) : channel(channel), ended(ended), request(request) {}

    int channel;
    int ended; // the compiler's pidfd: readable once it has ended
    const std::string& request;
    size_t sent = 0;
    bool sending = true;
    bool replyComplete = false;
    bool compilerEnded = false;
    std::string reply;

    void send()
    {
        const ssize_t put =
            ::send(channel, request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0)
            sent += static_cast<size_t>(put);
        if (sent == request.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
            // The end of the request, or a compiler that no longer reads.
            ::shutdown(channel, SHUT_WR);
            sending = false;
        }
    }

    void receive()
    {
        char buffer[ReadChunkBytes];
        for (;;) {
            const ssize_t got = ::recv(channel, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                reply.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                replyComplete = true;
            return;
        }
    }

    // False when the deadline passed first.
    bool run(Clock::time_point deadline)
    {
        while (!(replyComplete && compilerEnded)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            const short events = short((sending ? POLLOUT : 0) | (replyComplete ? 0 : POLLIN));
            // What has nothing left to say is left out: a hung-up socket
            // or an ended process would wake the wait at once, again and
            // again.
            pollfd watched[2] = {{events ? channel : -1, events, 0}, {compilerEnded ? -1 : ended, POLLIN, 0}};
            const int ready = ::poll(watched, 2, int(std::min<long long>(left, INT32_MAX)));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready <= 0)
                continue;
            if (sending && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP)))
                send();
            if (!replyComplete && (watched[0].revents & (POLLIN | POLLERR | POLLHUP)))
                receive();
            if (watched[1].revents & POLLIN)
                compilerEnded = true;
        }
        return true;
    }
};

} // namespace

std::string findCompilerProgram(const std::string& programFolder, const std::string& builtAt)
{
    if (!programFolder.empty()) {
        for (const std::string& candidate : {programFolder + "/" + CompilerProgramName,
                                             programFolder + "/../libexec/plomer2/" + CompilerProgramName})
            if (isExecutableFile(candidate))
                return candidate;
    }
    return isExecutableFile(builtAt) ? builtAt : std::string();
}

Protocol::Reply runCompilerProcess(const Protocol::Request& request, const CompileBound& bound)
{
    const std::string& program = compilerProgram();
    if (program.empty())
        return failure(request, std::string("the shader compiler program ") + CompilerProgramName + " was not found");
    const std::string message = Protocol::encode(request);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(bound.wallSeconds);

    int channels[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channels) != 0)
        return failure(request, errnoText("socketpair", errno));
    Descriptor ours(channels[0]);
    Descriptor theirs(channels[1]);
    pid_t pid = 0;
    if (const int error = spawn(program, theirs.get(), pid); error != 0)
        return failure(request, errnoText("posix_spawn", error));
    theirs.reset();
    // A descriptor that becomes readable when the compiler ends (glibc
    // 2.36 declares pidfd_open without C linkage, so the call is made
    // directly).
    Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const int pidfdError = ended.get() < 0 ? errno : 0;
    const int limitError = limit(pid, bound);

    bool inTime = false;
    Exchange exchange(ours.get(), ended.get(), message);
    if (ended.get() >= 0 && limitError == 0)
        inTime = exchange.run(deadline);
    if (!inTime)
        ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }

    if (ended.get() < 0)
        return failure(request, errnoText("pidfd_open", pidfdError));
    if (limitError != 0)
        return failure(request, errnoText("prlimit", limitError));
    const bool overProcessorTime =
        WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU ||
                                (WTERMSIG(status) == SIGKILL && processorTime(usage) >= bound.processorSeconds));
    if (overProcessorTime)
        return failure(request, "shader compilation stopped: it took more than the limit of " +
                                    std::to_string(bound.processorSeconds) + " s of processor time");
    if (!inTime)
        return failure(request, "shader compilation stopped: it took more than the limit of " +
                                    std::to_string(bound.wallSeconds) + " s");
    if (WIFEXITED(status) && WEXITSTATUS(status) == Protocol::ExitOutOfMemory)
        return failure(request, "shader compilation stopped: it needed more than the limit of " +
                                    std::to_string(bound.memoryBytes / BytesPerMebibyte) + " MiB of memory");
    if (WIFSIGNALED(status))
        return failure(request, "the shader compiler ended abnormally (signal " + std::to_string(WTERMSIG(status)) +
                                    ": " + ::strsignal(WTERMSIG(status)) + ")");
    Protocol::Reply reply;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Protocol::decode(exchange.reply, reply))
        return failure(request, "the shader compiler ended abnormally (exit status " +
                                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    return reply;
}

} // namespace Platform::Gpu
