#pragma once

#include "main/Application.h"
#include "worker/WorkerThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/prctl.h>

namespace Test {

// Runs the whole program as a user starts it, without arguments, and
// gives its exit code.
inline int runProgram()
{
    char name[] = "plomer2";
    char* argv[] = {name, nullptr};
    int argc = 1;
    return Main::run(argc, argv);
}

// Runs the whole program in this process, a child the test forked, with
// `stopLimit` as the limit of every stop, and ends the process with the
// program's exit code; `drive` runs once the program's main loop runs. The
// child goes with the test process, so none outlives a failed test.
[[noreturn]] inline void runProgramInChild(std::chrono::milliseconds stopLimit, void (*drive)())
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    Worker::WorkerThread::setProcessStopWaitLimit(stopLimit);
    static void (*pending)() = nullptr;
    pending = drive;
    qAddPreRoutine([] { QTimer::singleShot(0, qApp, [] { pending(); }); });
    const int status = runProgram();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace Test
