// The recovery routine runs when the process dies of a fatal signal or of an
// exception that reaches std::terminate, and the process still dies of its
// own cause afterwards. Each failure happens in a forked child.
#include "platform/process/CommandLine.h"
#include "platform/process/Recovery.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Platform::Process;

namespace {

// Where the child's callback leaves its trace; set before the fork.
char markerPath[4096];

void appendMarker(const char* text)
{
    const int handle = ::open(markerPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (handle < 0)
        return;
    (void)!::write(handle, text, std::strlen(text));
    ::close(handle);
}

void recordCode(void* parameter)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %08X\n", static_cast<const char*>(parameter), currentFatalCode());
    appendMarker(text);
    recoveryFinished(true);
}

void faultAgain(void*)
{
    appendMarker("entered\n");
    // A second failure inside the routine must end the process, not loop.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    appendMarker("not reached\n");
}

void touchNothing()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 7;
}

// An exception thrown through a function that promised not to throw.
void throwFromNoexcept() noexcept
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
    throw std::runtime_error("escaped");
#pragma GCC diagnostic pop
}

// Recursion the compiler cannot see through, with a page of stack per call.
int (*volatile descend)(int) = nullptr;
int deeper(int depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    return descend(depth + 1) + pad[0];
}

struct RecoveryDeath : testing::Test {
    ::Test::TempDir dir;
    std::string marker;

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        marker = (dir / "marker.txt").string();
        std::snprintf(markerPath, sizeof markerPath, "%s", marker.c_str());
    }
    void TearDown() override { unregisterRecoveryCallback(); }

    std::string markerText() const
    {
        return std::filesystem::exists(marker) ? ::Test::readFile(marker) : std::string();
    }
};

} // namespace

TEST(RecoveryCodes, SignalsStandForTheWindowsCodes)
{
    struct Case {
        int signal;
        int code;
        uint32_t expected;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGBUS, BUS_ADRERR, 0xC0000006},  {SIGILL, ILL_ILLOPC, 0xC000001D},
        {SIGFPE, FPE_INTDIV, 0xC0000094},   {SIGFPE, FPE_INTOVF, 0xC0000095},  {SIGFPE, FPE_FLTDIV, 0xC000008E},
        {SIGFPE, FPE_FLTINV, 0xC0000090},   {SIGABRT, SI_TKILL, 0xC0000409},   {SIGTERM, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exceptionCodeOfSignal(c.signal, c.code), c.expected) << c.signal << "/" << c.code;
}

TEST_F(RecoveryDeath, AccessViolationRunsTheRoutineThenDies)
{
    static char tag[] = "segv";
    EXPECT_EXIT(
        {
            ASSERT_EQ(registerRecoveryCallback(&recordCode, tag, 5000, 0), 0);
            touchNothing();
        },
        testing::KilledBySignal(SIGSEGV), "fatal signal 11 \\(exception code 0xC0000005\\)");
    EXPECT_EQ(markerText(), "segv C0000005\n");
}

// Sent rather than trapped: not every machine traps a division by zero.
TEST_F(RecoveryDeath, ArithmeticSignalGivesTheDivideCode)
{
    static char tag[] = "fpe";
    EXPECT_EXIT(
        {
            ASSERT_EQ(registerRecoveryCallback(&recordCode, tag, 5000, 0), 0);
            std::raise(SIGFPE);
        },
        testing::KilledBySignal(SIGFPE), "0xC0000094");
    EXPECT_EQ(markerText(), "fpe C0000094\n");
}

TEST_F(RecoveryDeath, ExceptionReachingTerminateRunsTheRoutineThenAborts)
{
    static char tag[] = "terminate";
    EXPECT_EXIT(
        {
            ASSERT_EQ(registerRecoveryCallback(&recordCode, tag, 5000, 0), 0);
            throwFromNoexcept();
        },
        testing::KilledBySignal(SIGABRT), "terminate called: escaped");
    // abort() after the routine does not run it a second time.
    EXPECT_EQ(markerText(), "terminate E06D7363\n");
}

TEST_F(RecoveryDeath, AbortRunsTheRoutineOnce)
{
    static char tag[] = "abort";
    EXPECT_EXIT(
        {
            ASSERT_EQ(registerRecoveryCallback(&recordCode, tag, 5000, 0), 0);
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "fatal signal 6");
    EXPECT_EQ(markerText(), "abort C0000409\n");
}

// Code from others that ends the process with exit() or quick_exit() from
// a thread of its own: the routine runs first, and the process still ends
// with the status asked for. The program's own end unregisters first and
// runs nothing.
TEST_F(RecoveryDeath, ExitWhileRegisteredRunsTheRoutineFirst)
{
    static char tag[] = "exit";
    struct End {
        const char* name;
        void (*end)(int);
        int status;
    };
    const End ends[] = {
        {"exit", [](int status) { std::exit(status); }, 5},
        {"quick_exit", [](int status) { std::quick_exit(status); }, 6},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.name);
        EXPECT_EXIT(
            {
                ASSERT_EQ(registerRecoveryCallback(&recordCode, tag, 5000, 0), 0);
                std::thread([&e] { e.end(e.status); }).join();
            },
            testing::ExitedWithCode(e.status), "exit called");
        EXPECT_EQ(markerText(), "exit E0455849\n");
        std::filesystem::remove(marker);
    }

    EXPECT_EXIT(
        {
            ASSERT_EQ(registerRecoveryCallback(&recordCode, tag, 5000, 0), 0);
            unregisterRecoveryCallback();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(markerText(), "");
}

TEST_F(RecoveryDeath, FailureInsideTheRoutineEndsTheProcess)
{
    EXPECT_EXIT(
        {
            ASSERT_EQ(registerRecoveryCallback(&faultAgain, nullptr, 5000, 0), 0);
            touchNothing();
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(markerText(), "entered\n");
}

TEST_F(RecoveryDeath, StackOverflowStillReachesTheRoutine)
{
    static char tag[] = "overflow";
    EXPECT_EXIT(
        {
            ASSERT_EQ(registerRecoveryCallback(&recordCode, tag, 5000, 0), 0);
            descend = &deeper;
            deeper(0);
        },
        testing::KilledBySignal(SIGSEGV), "0xC0000005");
    EXPECT_EQ(markerText(), "overflow C0000005\n");
}

TEST(Recovery, UnregisteringPutsBackTheEarlierHandlers)
{
    struct sigaction mine {};
    mine.sa_handler = [](int) {};
    sigemptyset(&mine.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGBUS, &mine, &saved), 0);
    const std::terminate_handler before = std::get_terminate();

    EXPECT_EQ(registerRecoveryCallback(nullptr, nullptr, 5000, 0), EINVAL);
    EXPECT_FALSE(isRecoveryRegistered());
    ASSERT_EQ(registerRecoveryCallback(&recordCode, nullptr, 5000, 0), 0);
    EXPECT_TRUE(isRecoveryRegistered());
    struct sigaction during {};
    ::sigaction(SIGBUS, nullptr, &during);
    EXPECT_NE(during.sa_handler, mine.sa_handler);
    EXPECT_NE(std::get_terminate(), before);

    unregisterRecoveryCallback();
    EXPECT_FALSE(isRecoveryRegistered());
    struct sigaction after {};
    ::sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
    EXPECT_EQ(std::get_terminate(), before);
    ::sigaction(SIGBUS, &saved, nullptr);
}

TEST(CommandLine, ArgumentsOfThisProcess)
{
    std::vector<std::string> arguments;
    int error = -1;
    ASSERT_TRUE(getCommandLineArguments(arguments, error));
    EXPECT_EQ(error, 0);
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments.front().find("test_platform_process"), std::string::npos);
}
