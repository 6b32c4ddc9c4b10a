// A helper the editor starts never outlives it: killed or ended normally,
// the starter takes its helper along, even a helper that waits for input
// someone else still holds; a helper left alone ends at its own alarm; and
// a helper starts with its limits, every signal at its default and no
// descriptor but its channel.
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace Platform::Process;

// Far past the moment any of these processes ends; only a hung test waits
// this long.
constexpr int HungMilliseconds = 60000;

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int value = -1) : fd(value) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// A channel: the test's end, and the end a helper gets (inherited by
// programs the test starts).
struct Channel {
    Fd ours;
    Fd theirs;
    Channel()
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ours.fd = ends[0];
        theirs.fd = ends[1];
        ::fcntl(theirs.fd, F_SETFD, 0);
    }
};

// Waits on the process behind `pidfd` to end; false when it still runs
// after the hung-test limit.
bool waitForEnd(int pidfd)
{
    pollfd watched{pidfd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&watched, 1, HungMilliseconds)) < 0 && errno == EINTR) {
    }
    return ready == 1;
}

int openProcess(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            text.append(buffer, size_t(got));
    return text;
}

void collect(pid_t pid, int* status = nullptr)
{
    int ignored = 0;
    while (::waitpid(pid, status ? status : &ignored, 0) < 0 && errno == EINTR) {
    }
}

TEST(ChildProcess, AHelperEndsWithTheEditorThatStartedItKilledOrNot)
{
    const struct {
        const char* what;
        bool kill;
    } cases[] = {
        {"the starter is killed", true},
        {"the starter ends normally", false},
    };
    for (const auto& c : cases) {
        // The helper waits on a channel the test holds open, with an alarm
        // far away: only its starter's end can end it in time.
        Channel channel;
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        Fd starterInput(input[1]);
        Fd starterOutput(output[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string fdText = std::to_string(channel.theirs.fd);
        char* const arguments[] = {const_cast<char*>(TEST_STANDIN_STARTER), const_cast<char*>(TEST_HELPER_PROGRAM),
                                   const_cast<char*>(fdText.c_str()), const_cast<char*>("600"), nullptr};
        pid_t starter = -1;
        ASSERT_EQ(::posix_spawn(&starter, TEST_STANDIN_STARTER, &actions, nullptr, arguments, environ), 0) << c.what;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        channel.theirs.reset();

        std::string line;
        char byte = 0;
        while (line.find('\n') == std::string::npos && ::read(starterOutput.fd, &byte, 1) == 1)
            line.push_back(byte);
        const pid_t helper = pid_t(std::stol("0" + line));
        ASSERT_GT(helper, 0) << c.what << ": " << line;
        Fd helperEnd(openProcess(helper));
        ASSERT_GE(helperEnd.fd, 0) << c.what;
        const auto identity = runningProcess(helper);
        ASSERT_TRUE(identity.has_value()) << c.what;

        if (c.kill)
            ::kill(starter, SIGKILL);
        else
            starterInput.reset();
        collect(starter);

        EXPECT_TRUE(waitForEnd(helperEnd.fd)) << c.what << ": the helper outlived its starter";
        EXPECT_FALSE(isProcessRunning(*identity)) << c.what;
        if (isProcessRunning(*identity))
            ::kill(helper, SIGKILL);
    }
}

TEST(ChildProcess, AHelperLeftAloneEndsAtItsOwnAlarm)
{
    Channel channel;
    ChildLimits limits;
    limits.wallSeconds = 1;
    StartedChild helper;
    ASSERT_EQ(startChild(TEST_HELPER_PROGRAM, {TEST_HELPER_PROGRAM}, channel.theirs.fd, limits, helper), 0);
    Fd ended(helper.ended);
    // The test keeps the helper's input open and never stops it.
    EXPECT_TRUE(waitForEnd(ended.fd));
    int status = 0;
    collect(helper.pid, &status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;
}

TEST(ChildProcess, AHelperStartsWithItsLimitsDefaultSignalsAndOnlyItsChannel)
{
    // What the starter has that a helper must not get: an ignored and a
    // blocked signal, and a descriptor without close-on-exec.
    void (*ignoredBefore)(int) = ::signal(SIGUSR2, SIG_IGN);
    sigset_t blocked;
    sigset_t maskBefore;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore);
    Fd inherited(::open("/dev/null", O_RDONLY));

    Channel channel;
    ChildLimits limits;
    limits.memoryBytes = uint64_t{1} << 30;
    limits.processorSeconds = 7;
    const std::string script = "ulimit -v; ulimit -t; ulimit -c; grep -E '^Sig(Blk|Ign)' /proc/$$/status; "
                               "ls /proc/$$/fd";
    StartedChild child;
    const int started = startChild("/bin/sh", {"/bin/sh", "-c", script}, channel.theirs.fd, limits, child);
    ::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
    ::signal(SIGUSR2, ignoredBefore);
    ASSERT_EQ(started, 0);
    Fd ended(child.ended);
    channel.theirs.reset();
    ::shutdown(channel.ours.fd, SHUT_WR);
    const std::string output = readAll(channel.ours.fd);
    int status = 0;
    collect(child.pid, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "1048576\n7\n0\n"
                      "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"
                      "0\n1\n2\n");
}

TEST(ChildProcess, AProgramThatCannotRunIsAnErrorAndLeavesNothingRunning)
{
    Channel channel;
    StartedChild child;
    EXPECT_EQ(startChild("/nonexistent/helper", {"helper"}, channel.theirs.fd, {}, child), ENOENT);
    EXPECT_EQ(child.pid, -1);
    EXPECT_EQ(child.ended, -1);
    // No child of this process is left, ended or not.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
