/*
 * Claims the context for the calling thread while a Turn lives, and remembers which thread bound
 * state last, so that overlapping or interleaved use ends the program.
 */
#include "platform/gpu/IssueCheck.h"

#include "platform/report/Report.h"

#include <cstdio>
#include <cstdlib>

namespace Platform::Gpu {

IssueCheck::Turn::Turn(IssueCheck& check, Call call) : check_(check), call_(call)
{
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none{};
    // On failure the exchange puts the current holder into `none`, which tells a nested call from
    // a second thread. The strong form matters: a spurious failure would look like another thread.
    if (!check.issuer_.compare_exchange_strong(none, self, std::memory_order_acquire)) {
        if (none != self)
            fail("two threads issue GPU work through one context at once.");
        nested_ = true;
        return;
    }
    if (call == Call::Use) {
        const std::thread::id binder = check.binder_.load(std::memory_order_relaxed);
        if (binder != std::thread::id{} && binder != self)
            fail("a draw or dispatch uses bindings that another thread changed last.");
    }
}

IssueCheck::Turn::~Turn()
{
    // The outer call still holds the claim, and its own kind alone decides the binder.
    if (nested_)
        return;
    if (call_ == Call::Bind)
        check_.binder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    else if (call_ == Call::Reset)
        check_.binder_.store(std::thread::id{}, std::memory_order_relaxed);
    // Released last, so the next thread's acquire sees the binder stored above.
    check_.issuer_.store(std::thread::id{}, std::memory_order_release);
}

void IssueCheck::fail(const char* text)
{
    std::fprintf(stderr, "Platform::Gpu::Context: %s\n", text);
    Platform::Report::log(Platform::Report::Level::Error, "Platform::Gpu::Context", "%s", text);
    std::abort();
}

} // namespace Platform::Gpu
