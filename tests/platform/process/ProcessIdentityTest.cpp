// A process is known as running by its id, its start time and the boot:
// a child that runs is, one that ended is not (also before its parent has
// collected it), and an identity that differs in any part names no process.
#include "platform/process/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Platform::Process;

namespace {

// A child that runs until its end of the pipe is closed.
struct WaitingChild {
    pid_t id = -1;
    int pipe[2] = {-1, -1};
    WaitingChild()
    {
        EXPECT_EQ(::pipe(pipe), 0);
        id = ::fork();
        if (id == 0) {
            ::close(pipe[1]);
            char byte = 0;
            (void)!::read(pipe[0], &byte, 1);
            ::_exit(0);
        }
        ::close(pipe[0]);
    }
    // Lets it end and waits until it has, without collecting it.
    void endAndLeaveUncollected()
    {
        ::close(pipe[1]);
        pipe[1] = -1;
        siginfo_t info{};
        EXPECT_EQ(::waitid(P_PID, id_t(id), &info, WEXITED | WNOWAIT), 0);
    }
    void collect()
    {
        if (pipe[1] >= 0)
            ::close(pipe[1]);
        pipe[1] = -1;
        int status = 0;
        ::waitpid(id, &status, 0);
        id = -1;
    }
    ~WaitingChild()
    {
        if (id > 0)
            collect();
    }
};

TEST(ProcessIdentity, OnlyTheSameProcessStillRunningIsRunning)
{
    const ProcessIdentity self = currentProcess();
    EXPECT_EQ(self.id, ::getpid());
    EXPECT_GT(self.startTicks, 0u);
    EXPECT_FALSE(self.boot.empty());
    EXPECT_TRUE(isProcessRunning(self));

    WaitingChild child;
    const std::optional<ProcessIdentity> found = runningProcess(child.id);
    ASSERT_TRUE(found.has_value());
    const ProcessIdentity running = *found;
    EXPECT_EQ(running.boot, self.boot);
    EXPECT_TRUE(isProcessRunning(running));
    EXPECT_GE(running.startTicks, self.startTicks);

    const struct {
        const char* what;
        ProcessIdentity identity;
    } others[] = {
        {"a later start under the same id", {self.id, self.startTicks + 1, self.boot}},
        {"an earlier start under the same id", {self.id, self.startTicks - 1, self.boot}},
        {"another boot", {self.id, self.startTicks, "00000000-0000-0000-0000-000000000000"}},
        {"no boot", {self.id, self.startTicks, ""}},
        {"no id", {0, self.startTicks, self.boot}},
        {"an id no process has", {int64_t(1) << 40, self.startTicks, self.boot}},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        EXPECT_FALSE(isProcessRunning(other.identity));
    }

    // Ended, its parent not told yet: it runs no more.
    child.endAndLeaveUncollected();
    EXPECT_FALSE(runningProcess(child.id).has_value());
    EXPECT_FALSE(isProcessRunning(running));
    child.collect();
    EXPECT_FALSE(isProcessRunning(running));
}

TEST(ProcessIdentity, TheTextNamesTheSameIdentityAndNothingElseParses)
{
    const ProcessIdentity self = currentProcess();
    EXPECT_EQ(ProcessIdentity::parse(self.text()), self);
    EXPECT_EQ(ProcessIdentity::parse("12.34.ab-cd"), (ProcessIdentity{12, 34, "ab-cd"}));
    EXPECT_EQ(ProcessIdentity::parse("12.34."), (ProcessIdentity{12, 34, ""}));
    for (const char* text : {"", "12", "12.34", "0.34.ab", "-1.34.ab", "x.34.ab", "12.x.ab", "12.34.AB", "12.34.a/b",
                             "12.34.ab.cd", "+12.34.ab", "12.-34.ab", "99999999999999999999.1.ab", "12 .34.ab"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ProcessIdentity::parse(text).has_value());
    }
}

} // namespace
