#pragma once

#include <atomic>
#include <chrono>
#include <pthread.h>

namespace Platform::Sync {

// A deadline of the thread that made it. Once the deadline has passed, a
// watchdog thread interrupts the owning thread with a signal sent to that
// thread alone, and the signal's handler calls the alarm's action there,
// between two instructions of whatever the thread was doing (running,
// or blocked in a call that then resumes or reports EINTR). It interrupts
// again every RepeatInterval until the owner answers the alarm or the alarm
// ends: an action may land where the work it interrupted overwrites what it
// set.
//
// The action runs inside a signal handler: it may only do what is safe
// there (plain stores, lock-free atomics, calls documented as safe from a
// handler), and it must be safe at any point of the owner's work while the
// alarm lives.
//
// A thread makes and destroys its alarms in stack order. Once the
// destructor has returned, the alarm's action never runs again; before it
// returns it may run at any moment on the owning thread, never on another.
class ThreadAlarm {
public:
    using Clock = std::chrono::steady_clock;
    using Action = void (*)(void* data);
    static constexpr std::chrono::milliseconds RepeatInterval{50};

    ThreadAlarm(Clock::time_point deadline, Action action, void* data);
    ~ThreadAlarm();
    ThreadAlarm(const ThreadAlarm&) = delete;
    ThreadAlarm& operator=(const ThreadAlarm&) = delete;

    Clock::time_point deadline() const { return deadline_; }
    // Whether the watchdog saw the deadline pass; for any thread.
    bool rang() const { return rang_.load(std::memory_order_acquire); }
    // Stops the repeats and the action: the owner has seen the alarm and
    // needs no more interruptions. For any thread.
    void answer() { answered_.store(true, std::memory_order_release); }

    // The signal the alarms interrupt their threads with.
    static int signalNumber();

private:
    // The watchdog thread and the signal's handler.
    struct Watchdog;

    const Clock::time_point deadline_;
    const Action action_;
    void* const data_;
    const pthread_t thread_;
    // The next time the watchdog interrupts the thread; the watchdog's own.
    Clock::time_point nextSignal_;
    std::atomic<bool> rang_{false};
    std::atomic<bool> answered_{false};
    // The alarm the owning thread made before this one.
    ThreadAlarm* const outer_;
};

} // namespace Platform::Sync
