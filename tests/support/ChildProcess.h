#pragma once

// Runs a program as a child of the test and waits for its end: its standard
// output and error are taken, and it is killed should the test process end
// first.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Test {

struct ChildEnd {
    // Ended by exit with `code`, or by `signal`; neither when it could not
    // be started.
    bool exited = false;
    int code = -1;
    int signal = 0;
    // Standard output and error, interleaved.
    std::string output;
};

// `command` is the program (searched in PATH) and its arguments; `environment`
// adds or replaces variables for the child ("NAME", "value"; an empty name
// list keeps the test's own).
inline ChildEnd runChild(const std::vector<std::string>& command,
                         const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    ChildEnd end;
    if (command.empty())
        return end;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return end;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return end;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipe[1], STDOUT_FILENO);
        ::dup2(pipe[1], STDERR_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n > 0)
            end.output.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

} // namespace Test
