#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace Platform::Sync {

// The program's close runs against one deadline. From begin() on, every wait
// of the closing thread on what another thread may hold (a lock, the
// device's work, a worker's end) lasts at most until the deadline; a wait
// that reaches it ends the process at once through the handler given to
// begin(). The close writes its files before its first such wait, so that
// what it leaves undone at that point is only what the process exit undoes
// anyway (and what a thread still running might meet).
// Other threads, and the closing thread before begin() and after end(),
// wait as they always do.
class ShutdownDeadline {
public:
    using Clock = std::chrono::steady_clock;
    // Ends the process; `what` names the wait that reached the deadline.
    using Handler = std::function<void(const char* what)>;

    // Starts the close on the calling thread, with the deadline `limit` from
    // now. A second begin() moves nothing.
    static void begin(std::chrono::milliseconds limit, Handler expired);
    // The close is over (or was given up): the calling thread waits without
    // bound again.
    static void end();
    // The deadline when the calling thread is the closing one; none
    // otherwise.
    static std::optional<Clock::time_point> forCurrentThread();
    // Time left to the deadline on the closing thread, at least 0; none on
    // any other thread.
    static std::optional<std::chrono::milliseconds> leftForCurrentThread();
    // The limit given to a wait of `limit` on the calling thread: the
    // shorter of the two on the closing thread, `limit` elsewhere.
    static std::chrono::milliseconds boundForCurrentThread(std::chrono::milliseconds limit);
    // Ends the process: the handler, then an exit without clean-up should
    // the handler return.
    [[noreturn]] static void expire(const char* what);
};

// Takes the mutex; on the closing thread only until the deadline, which ends
// the process when reached.
template <typename Mutex>
void lockWithinShutdown(Mutex& mutex, const char* what)
{
    const std::optional<ShutdownDeadline::Clock::time_point> deadline = ShutdownDeadline::forCurrentThread();
    if (!deadline) {
        mutex.lock();
        return;
    }
    if (!mutex.try_lock_until(*deadline))
        ShutdownDeadline::expire(what);
}

template <typename Mutex>
void lockSharedWithinShutdown(Mutex& mutex, const char* what)
{
    const std::optional<ShutdownDeadline::Clock::time_point> deadline = ShutdownDeadline::forCurrentThread();
    if (!deadline) {
        mutex.lock_shared();
        return;
    }
    if (!mutex.try_lock_shared_until(*deadline))
        ShutdownDeadline::expire(what);
}

// A lock shared between the worker threads and the main thread, whose every
// taking (lock_guard, unique_lock, scoped_lock, shared_lock alike) keeps the
// close's deadline: the device lock, the edit lock, the Lua lock, the 2D
// drawing lock. `Timed` is a timed mutex of the standard library; the name
// (a literal) names the lock in the log line of a close that ran out
// waiting for it.
template <typename Timed>
class ShutdownBoundedMutex {
public:
    explicit ShutdownBoundedMutex(const char* name) : name_(name) {}
    ShutdownBoundedMutex(const ShutdownBoundedMutex&) = delete;
    ShutdownBoundedMutex& operator=(const ShutdownBoundedMutex&) = delete;

    void lock() { lockWithinShutdown(mutex_, name_); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

    void lock_shared()
        requires requires(Timed& m) { m.lock_shared(); }
    {
        lockSharedWithinShutdown(mutex_, name_);
    }
    bool try_lock_shared()
        requires requires(Timed& m) { m.try_lock_shared(); }
    {
        return mutex_.try_lock_shared();
    }
    void unlock_shared()
        requires requires(Timed& m) { m.unlock_shared(); }
    {
        mutex_.unlock_shared();
    }

private:
    Timed mutex_;
    const char* const name_;
};

} // namespace Platform::Sync
