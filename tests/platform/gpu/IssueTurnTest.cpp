// The context's one-issuing-thread rule, checked in debug builds.
#include "platform/gpu/ContextState.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using Platform::Gpu::ContextState;
using Platform::Gpu::IssueTurn;

// A turn inside a turn on the same thread is allowed, and the issuer returns to the empty thread
// id once the outer one ends, which lets another thread in.
TEST(IssueTurn, OneThreadMayNestAndFollowAnother)
{
    ContextState state;
    {
        const IssueTurn outer(state);
        const IssueTurn inner(state); // a call made inside a call
    }
    EXPECT_EQ(std::thread::id{}, state.issuer.load());
    std::thread([&] { const IssueTurn other(state); }).join();
    EXPECT_EQ(std::thread::id{}, state.issuer.load());
}

#ifndef NDEBUG
TEST(IssueTurnDeathTest, ASecondThreadInsideACallStops)
{
    ContextState state;
    std::promise<void> inside;
    std::promise<void> leave;
    std::thread first([&] {
        const IssueTurn turn(state);
        inside.set_value();
        leave.get_future().wait();
    });
    // Waits until the first thread holds its turn, so that the second is certain to overlap it.
    inside.get_future().wait();
    EXPECT_DEATH({ const IssueTurn turn(state); }, "two threads issue GPU work");
    leave.set_value();
    first.join();
}
#endif

} // namespace
