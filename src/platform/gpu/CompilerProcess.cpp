#include "platform/gpu/CompilerProcess.h"

#include "platform/dll/LibraryLookup.h"
#include "platform/encoding/Utf8.h"
#include "platform/process/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform::Gpu {

namespace {

namespace Protocol = CompilerProtocol;
using Clock = std::chrono::steady_clock;

constexpr uint64_t BytesPerMebibyte = uint64_t{1} << 20;
// Bytes read from the compiler at a time.
constexpr size_t ReadChunkBytes = size_t{1} << 16;
// The compiler's own alarm rings this long after the time the program
// stops it at, so that the program's stop, with its message, comes first.
constexpr unsigned AlarmGraceSeconds = 2;

std::atomic<uint64_t> processesStarted{0};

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

// Why a compiler process stopped before it had answered every request.
enum class Stop {
    None,
    Deadline,     // the wall time (or the total's time) passed
    TotalPassed,  // a reply came after the total's time
    BadReply,     // a reply that is not one, or over MaxReplyBytes
};

// One compiler process at work on requests[first...]: the requests out,
// the replies in, until it has answered them all and ended, or is stopped.
class CompilerRun {
public:
    CompilerRun(int channel, int ended, std::string message, const std::function<bool()>& inTime)
        : channel_(channel), ended_(ended), message_(std::move(message)), inTime_(inTime)
    {
    }

    std::vector<Protocol::Reply> replies;
    Stop stop = Stop::None;
    bool replyTooLarge = false;
    // The device's compile of the request under way has begun (its notice
    // came, its reply not yet).
    bool deviceCompiling = false;

    // Until the compiler has ended, `expected` replies have come, or the
    // run is stopped (at `deadline` or by a reply out of time).
    void run(size_t expected, Clock::time_point deadline)
    {
        while (stop == Stop::None && !(compilerEnded_ && (inputEnded_ || replies.size() == expected))) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                stop = Stop::Deadline;
                return;
            }
            const bool reading = !inputEnded_ && replies.size() < expected;
            const short events = short((sending_ ? POLLOUT : 0) | (reading ? POLLIN : 0));
            // What has nothing left to say is left out: a hung-up socket
            // or an ended process would wake the wait at once, again and
            // again.
            pollfd watched[2] = {{events ? channel_ : -1, events, 0}, {compilerEnded_ ? -1 : ended_, POLLIN, 0}};
            const int ready = ::poll(watched, 2, int(std::min<long long>(left, INT32_MAX)));
            if (ready < 0 && errno != EINTR) {
                stop = Stop::Deadline;
                return;
            }
            if (ready <= 0)
                continue;
            if (sending_ && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP)))
                send();
            if (reading && (watched[0].revents & (POLLIN | POLLERR | POLLHUP)))
                receive(expected);
            if (watched[1].revents & POLLIN)
                compilerEnded_ = true;
        }
    }

private:
    void send()
    {
        const ssize_t put =
            ::send(channel_, message_.data() + sent_, message_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0)
            sent_ += static_cast<size_t>(put);
        if (sent_ == message_.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
            // The end of the requests, or a compiler that no longer reads.
            ::shutdown(channel_, SHUT_WR);
            sending_ = false;
            message_ = {};
        }
    }

    void receive(size_t expected)
    {
        char buffer[ReadChunkBytes];
        for (;;) {
            const ssize_t got = ::recv(channel_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                received_.append(buffer, static_cast<size_t>(got));
                if (!takeReplies(expected))
                    return;
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                inputEnded_ = true;
            return;
        }
    }

    // Takes the whole replies received; false once the run is stopped.
    bool takeReplies(size_t expected)
    {
        std::string_view bytes = received_;
        while (replies.size() < expected) {
            Protocol::Reply reply;
            const Protocol::Decoded decoded = Protocol::decodeFront(bytes, reply);
            if (decoded == Protocol::Decoded::Incomplete)
                break;
            if (decoded != Protocol::Decoded::Complete) {
                replyTooLarge = decoded == Protocol::Decoded::TooLarge;
                stop = Stop::BadReply;
                return false;
            }
            if (reply.notice) {
                deviceCompiling = true;
                continue;
            }
            deviceCompiling = false;
            replies.push_back(std::move(reply));
            // A reply that comes in time is kept; the time is read after
            // each reply and at nothing else, so that a clock of the tests
            // decides the same way on any machine.
            if (!inTime_()) {
                stop = Stop::TotalPassed;
                return false;
            }
        }
        received_.erase(0, received_.size() - bytes.size());
        return true;
    }

    int channel_;
    int ended_;
    std::string message_;
    const std::function<bool()>& inTime_;
    size_t sent_ = 0;
    bool sending_ = true;
    bool inputEnded_ = false;
    bool compilerEnded_ = false;
    std::string received_;
};

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Why the compiles after a script's total time stop.
std::string totalPassedReason(double totalSeconds)
{
    return "the script's shaders took more than the limit of " + seconds(totalSeconds) + " s together";
}

// What one compiler process did: the replies it gave (kept), and, when it
// ended before the last of its requests, why, for the request under way.
struct ProcessOutcome {
    std::vector<Protocol::Reply> replies;
    std::string failure;
    // The total's time has passed: nothing more is compiled.
    bool totalPassed = false;
    // The process could not be started: nothing more can be compiled.
    bool notStarted = false;
};

ProcessOutcome runProcess(const std::string& program, const std::vector<Protocol::Request>& requests, size_t first,
                          const CompileBound& bound, double totalSeconds, double totalLeft,
                          const std::function<bool()>& inTime)
{
    ProcessOutcome outcome;
    // The process has its wall time or what is left of the total, the
    // shorter; the compiler's own alarm rings a little after.
    const bool totalFirst = totalLeft < double(bound.wallSeconds);
    const double wall = std::min(double(bound.wallSeconds), totalLeft);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wall));
    std::string message;
    for (size_t i = first; i < requests.size(); ++i)
        message += Protocol::encode(requests[i]);

    int channels[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channels) != 0) {
        outcome.failure = errnoText("socketpair", errno);
        outcome.notStarted = true;
        return outcome;
    }
    Descriptor ours(channels[0]);
    Descriptor theirs(channels[1]);
    Process::ChildLimits limits;
    limits.memoryBytes = bound.memoryBytes;
    limits.processorSeconds = bound.processorSeconds;
    limits.wallSeconds = unsigned(std::min(std::ceil(wall), double(UINT32_MAX - AlarmGraceSeconds))) + AlarmGraceSeconds;
    Process::StartedChild child;
    if (const int error = Process::startChild(program, {program}, theirs.get(), limits, child); error != 0) {
        outcome.failure = errnoText("starting the shader compiler", error);
        outcome.notStarted = true;
        return outcome;
    }
    ++processesStarted;
    theirs.reset();
    Descriptor ended(child.ended);

    CompilerRun run(ours.get(), ended.get(), std::move(message), inTime);
    const size_t expected = requests.size() - first;
    run.run(expected, deadline);
    if (run.stop != Stop::None)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.replies = std::move(run.replies);
    if (outcome.replies.size() == expected)
        return outcome;

    const bool overProcessorTime =
        WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU ||
                                (WTERMSIG(status) == SIGKILL && processorTime(usage) >= bound.processorSeconds));
    const bool overTime = run.stop == Stop::Deadline || (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM);
    // What ended: the front end's compile, or the device's (see
    // compiler/DeviceTrial.h), which the program would otherwise have run itself.
    const std::string stopped =
        run.deviceCompiling ? "the device's compile of the shader stopped: " : "shader compilation stopped: ";
    const std::string abnormal =
        run.deviceCompiling ? "the device's compile of the shader ended abnormally" : "the shader compiler ended abnormally";
    if (run.stop == Stop::TotalPassed || (overTime && totalFirst && !overProcessorTime)) {
        outcome.totalPassed = true;
        // The request under way names the compile the time ran out in.
        if (run.deviceCompiling)
            outcome.failure = stopped + totalPassedReason(totalSeconds);
    } else if (run.stop == Stop::BadReply) {
        outcome.failure = run.replyTooLarge ? "the compiled shader is larger than the limit of " +
                                                  std::to_string(Protocol::MaxReplyBytes / BytesPerMebibyte) + " MiB"
                                            : abnormal + " (a reply it could not have made)";
    } else if (overProcessorTime) {
        outcome.failure = stopped + "it took more than the limit of " + std::to_string(bound.processorSeconds) +
                          " s of processor time";
    } else if (overTime) {
        outcome.failure = stopped + "it took more than the limit of " + std::to_string(bound.wallSeconds) + " s";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == Protocol::ExitOutOfMemory) {
        outcome.failure = stopped + "it needed more than the limit of " +
                          std::to_string(bound.memoryBytes / BytesPerMebibyte) + " MiB of memory";
    } else if (WIFSIGNALED(status)) {
        outcome.failure = abnormal + " (signal " + std::to_string(WTERMSIG(status)) + ": " +
                          ::strsignal(WTERMSIG(status)) + ")";
    } else {
        outcome.failure =
            abnormal + " (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    }
    return outcome;
}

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

uint64_t compilerProcessesStarted()
{
    return processesStarted.load();
}

std::vector<Protocol::Reply> runCompilerProcesses(const std::vector<Protocol::Request>& requests,
                                                  const CompileBound& bound, double totalSeconds)
{
    std::vector<Protocol::Reply> replies;
    replies.reserve(requests.size());
    const auto failRest = [&](const std::string& why) {
        while (replies.size() < requests.size())
            replies.push_back(failure(requests[replies.size()], why));
    };
    if (requests.empty())
        return replies;
    const std::string& program = compilerProgram();
    if (program.empty()) {
        failRest(std::string("the shader compiler program ") + CompilerProgramName + " was not found");
        return replies;
    }
    const std::string totalPassed = "shader compilation stopped: " + totalPassedReason(totalSeconds);
    double now = compileClockSeconds();
    const double totalEnd = now + totalSeconds;
    const std::function<bool()> inTime = [&] {
        now = compileClockSeconds();
        return now < totalEnd;
    };
    while (replies.size() < requests.size()) {
        if (!(now < totalEnd)) {
            failRest(totalPassed);
            break;
        }
        ProcessOutcome outcome =
            runProcess(program, requests, replies.size(), bound, totalSeconds, totalEnd - now, inTime);
        for (Protocol::Reply& reply : outcome.replies)
            replies.push_back(std::move(reply));
        if (replies.size() == requests.size())
            break;
        if (outcome.totalPassed) {
            if (!outcome.failure.empty())
                replies.push_back(failure(requests[replies.size()], outcome.failure));
            failRest(totalPassed);
        } else if (outcome.notStarted) {
            failRest(outcome.failure);
        } else {
            // The request under way ended its process; the next process
            // goes on after it.
            replies.push_back(failure(requests[replies.size()], outcome.failure));
        }
    }
    return replies;
}

Protocol::Reply runCompilerProcess(const Protocol::Request& request, const CompileBound& bound)
{
    return std::move(runCompilerProcesses({request}, bound).front());
}

} // namespace Platform::Gpu
