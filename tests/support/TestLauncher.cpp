// Runs one test command and fails it when its test program ended before its
// tests reported: a test program that exits in the middle of a test (the
// code under test calling exit, _Exit or quick_exit, even with status 0)
// must not count as passed.
//
// Usage: plomer2-test-launcher <program> [arguments...]
//
// GoogleTest creates the file named by TEST_PREMATURE_EXIT_FILE when it
// starts running tests and removes it once it has reported them; the file
// left behind means the program ended in between. The launcher names a file
// of its own for each run, runs the command as its child and ends with the
// child's status: the same exit code, or the same signal. A program that
// ended early with status 0 ends the launcher with PrematureExitStatus.
// The child dies with the launcher (ctest ending it at its time-out kills the
// test too), and the launcher passes SIGINT, SIGTERM, SIGHUP and SIGQUIT on.
// A command that is no GoogleTest program never makes the file and is
// judged by its status alone.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The status of a run whose program ended before its tests reported.
constexpr int PrematureExitStatus = 125;
// The status when the command could not be started.
constexpr int NotStartedStatus = 126;

volatile sig_atomic_t child = 0;

void passOn(int signal)
{
    if (child > 0)
        ::kill(child, signal);
}

std::string temporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/plomer2-test-run-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return NotStartedStatus;
    }
    const std::string folder = temporaryFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "plomer2-test-launcher: no temporary folder: %s\n", std::strerror(errno));
        return NotStartedStatus;
    }
    const std::string marker = folder + "/tests-running";
    ::setenv("TEST_PREMATURE_EXIT_FILE", marker.c_str(), 1);

    struct sigaction forward {};
    forward.sa_handler = passOn;
    ::sigemptyset(&forward.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &forward, nullptr);

    const pid_t launcher = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "plomer2-test-launcher: fork: %s\n", std::strerror(errno));
        ::rmdir(folder.c_str());
        return NotStartedStatus;
    }
    if (pid == 0) {
        // The test ends with the launcher, also when the launcher is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != launcher)
            ::_exit(NotStartedStatus);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(signal, SIG_DFL);
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "plomer2-test-launcher: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(NotStartedStatus);
    }
    child = pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "plomer2-test-launcher: waitpid: %s\n", std::strerror(errno));
            status = NotStartedStatus << 8;
            break;
        }
    }
    child = 0;
    struct stat left {};
    const bool premature = ::stat(marker.c_str(), &left) == 0;
    ::unlink(marker.c_str());
    ::rmdir(folder.c_str());

    if (WIFSIGNALED(status)) {
        // The same end as the test's, so that ctest names the signal.
        const int signal = WTERMSIG(status);
        std::fflush(nullptr);
        ::signal(signal, SIG_DFL);
        ::kill(::getpid(), signal);
        return 128 + signal;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : NotStartedStatus;
    if (premature) {
        std::fprintf(stderr,
                     "plomer2-test-launcher: %s ended (status %d) before its tests reported: the test did not "
                     "finish.\n",
                     argv[1], code);
        return code == 0 ? PrematureExitStatus : code;
    }
    return code;
}
