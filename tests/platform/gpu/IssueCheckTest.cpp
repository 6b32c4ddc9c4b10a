// The context's one-issuing-thread rule, checked at every call in every
// build: overlapping calls, and a draw that uses bindings another thread
// changed last, stop the program.
#include "platform/gpu/IssueCheck.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using Platform::Gpu::IssueCheck;
using Call = IssueCheck::Call;

void call(IssueCheck& check, Call kind)
{
    const IssueCheck::Turn turn(check, kind);
}

void onOtherThread(IssueCheck& check, Call kind)
{
    std::thread([&] { call(check, kind); }).join();
}

TEST(IssueCheck, ThreadsTakeTurnsAndEachDrawsWithItsOwnBindings)
{
    IssueCheck check;
    {
        const IssueCheck::Turn outer(check, Call::Separate);
        const IssueCheck::Turn inner(check, Call::Bind); // a call made inside a call
    }
    call(check, Call::Bind);
    call(check, Call::Use);
    // Another thread binds its own state and draws; calls that need no
    // bound state come from any thread.
    onOtherThread(check, Call::Bind);
    onOtherThread(check, Call::Use);
    call(check, Call::Separate);
    // A sequence abandoned by another thread: this one binds before it draws.
    onOtherThread(check, Call::Bind);
    call(check, Call::Bind);
    call(check, Call::Use);
    // After a reset nothing is bound by anyone.
    onOtherThread(check, Call::Bind);
    onOtherThread(check, Call::Reset);
    call(check, Call::Use);
}

TEST(IssueCheckDeathTest, ASecondThreadInsideACallStops)
{
    IssueCheck check;
    std::promise<void> inside;
    std::promise<void> leave;
    std::thread first([&] {
        const IssueCheck::Turn turn(check, Call::Separate);
        inside.set_value();
        leave.get_future().wait();
    });
    inside.get_future().wait();
    EXPECT_DEATH(call(check, Call::Separate), "two threads issue GPU work");
    leave.set_value();
    first.join();
}

TEST(IssueCheckDeathTest, ADrawWithBindingsAnotherThreadChangedLastStops)
{
    // This thread binds, another binds in between, this one draws.
    IssueCheck check;
    call(check, Call::Bind);
    onOtherThread(check, Call::Bind);
    EXPECT_DEATH(call(check, Call::Use), "another thread changed last");
}

} // namespace
