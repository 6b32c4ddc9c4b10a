/*
 * Keeps a deadline in thread-local state, so begin(), the queries and end() need no lock and a
 * thread that never called begin() sees no limit. A wait that runs past the deadline goes to
 * expire(), which hands control to the stored handler and then ends the process.
 */
#include "platform/sync/ShutdownDeadline.h"

#include "platform/process/Recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace Platform::Sync {

namespace {

// The close runs on one thread, which alone reads and writes these.
thread_local bool closing = false;
thread_local ShutdownDeadline::Clock::time_point deadline{};
thread_local ShutdownDeadline::Handler handler;

} // namespace

void ShutdownDeadline::begin(std::chrono::milliseconds limit, Handler expired)
{
    if (closing)
        return;
    closing = true;
    deadline = Clock::now() + std::max(limit, std::chrono::milliseconds(0));
    handler = std::move(expired);
}

void ShutdownDeadline::end()
{
    closing = false;
    handler = nullptr;
}

std::optional<ShutdownDeadline::Clock::time_point> ShutdownDeadline::forCurrentThread()
{
    if (!closing)
        return std::nullopt;
    return deadline;
}

std::optional<std::chrono::milliseconds> ShutdownDeadline::leftForCurrentThread()
{
    if (!closing)
        return std::nullopt;
    // Rounded up, so 0.3 ms left gives 1 ms: a result of 0 means that the deadline has been
    // reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

std::chrono::milliseconds ShutdownDeadline::boundForCurrentThread(std::chrono::milliseconds limit)
{
    const std::optional<std::chrono::milliseconds> left = leftForCurrentThread();
    return left ? std::min(limit, *left) : limit;
}

void ShutdownDeadline::expire(const char* what)
{
    // Whatever the handler waits on, it is not waited on again.
    Handler ending = std::move(handler);
    // With this off, lockWithinShutdown() takes a plain lock, so a lock wait inside the handler
    // cannot enter expire() again.
    closing = false;
    if (ending)
        ending(what ? what : "");
    std::fprintf(stderr, "the close ran out of time waiting for %s.\n", what ? what : "another thread");
    std::fflush(nullptr);
    Platform::Process::endProcessByChoice(EXIT_FAILURE);
}

} // namespace Platform::Sync
