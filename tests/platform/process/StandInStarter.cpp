// A stand-in for the editor in the tests of helper processes: starts the
// program it is given (argument 1) with the descriptor numbered argument 2
// as the helper's channel and an alarm of argument 3 seconds, writes the
// helper's process id and a line end to its standard output, and then
// waits until its own standard input ends. Whatever ends it (a kill, or
// the end of its input) must end the helper too.
#include "platform/process/ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    Platform::Process::ChildLimits limits;
    limits.wallSeconds = unsigned(std::strtoul(argv[3], nullptr, 10));
    Platform::Process::StartedChild helper;
    if (Platform::Process::startChild(argv[1], {argv[1]}, std::atoi(argv[2]), limits, helper) != 0)
        return 3;
    std::printf("%d\n", helper.pid);
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
