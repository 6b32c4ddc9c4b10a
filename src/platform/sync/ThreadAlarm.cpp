#include "platform/sync/ThreadAlarm.h"

#include "platform/sync/Thread.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform::Sync {

namespace {

// The innermost live alarm of this thread; read by the signal handler, so a
// plain pointer in initial-exec storage (nothing is allocated on first use).
thread_local ThreadAlarm* innermostAlarm __attribute__((tls_model("initial-exec"))) = nullptr;
// Whether this thread has let the alarms' signal through (a thread inherits
// the signal mask of the thread that started it).
thread_local bool signalLetThrough = false;

// The real-time signal of the alarms, counted from the first one the C
// library leaves to programs.
constexpr int SignalAboveFirstFree = 5;

constexpr const char* WatchdogThreadName = "AlarmWatchdog";

} // namespace

// One thread for all alarms of the process: it sleeps until the earliest
// deadline or repeat, interrupts the owners whose time has come, and goes
// back to sleep. It runs until the process ends, so it and its lock are
// never destroyed (an exit must not wait for it, nor destroy what it uses).
struct ThreadAlarm::Watchdog {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: the live alarms, when the thread wakes next, and
    // whether it runs.
    std::vector<ThreadAlarm*> alarms;
    Clock::time_point sleepsUntil = Clock::time_point::max();
    bool started = false;

    static Watchdog& get()
    {
        static auto* const watchdog = new Watchdog();
        return *watchdog;
    }

    // The handler of the alarms' signal, on the interrupted thread: the
    // actions of its alarms that rang and were not answered, innermost
    // first (a signal does not say which alarm sent it).
    static void handleSignal(int, siginfo_t*, void*)
    {
        const int savedErrno = errno;
        std::atomic_signal_fence(std::memory_order_acquire);
        for (ThreadAlarm* alarm = innermostAlarm; alarm; alarm = alarm->outer_)
            if (alarm->rang_.load(std::memory_order_acquire) && !alarm->answered_.load(std::memory_order_acquire))
                alarm->action_(alarm->data_);
        errno = savedErrno;
    }

    static void installHandler()
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            struct sigaction action {};
            action.sa_sigaction = &handleSignal;
            // Interrupted system calls go on where they can.
            action.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&action.sa_mask);
            ::sigaction(signalNumber(), &action, nullptr);
        });
    }

    static void letSignalThrough()
    {
        if (signalLetThrough)
            return;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signalNumber());
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        signalLetThrough = true;
    }

    void add(ThreadAlarm* alarm)
    {
        std::lock_guard lock(mutex);
        if (!started) {
            std::thread(&Watchdog::run, this).detach();
            started = true;
        }
        alarms.push_back(alarm);
        if (alarm->nextSignal_ < sleepsUntil)
            changed.notify_one();
    }

    void remove(ThreadAlarm* alarm)
    {
        std::lock_guard lock(mutex);
        const auto found = std::find(alarms.begin(), alarms.end(), alarm);
        if (found != alarms.end()) {
            *found = alarms.back();
            alarms.pop_back();
        }
    }

    void run()
    {
        setCurrentThreadName(WatchdogThreadName);
        // Its own signal never comes here.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signalNumber());
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::unique_lock lock(mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (ThreadAlarm* alarm : alarms) {
                if (alarm->answered_.load(std::memory_order_acquire))
                    continue;
                if (alarm->nextSignal_ <= now) {
                    alarm->rang_.store(true, std::memory_order_release);
                    // The owner is alive: its alarm is still listed, and
                    // it ends the alarm before it ends.
                    ::pthread_kill(alarm->thread_, signalNumber());
                    alarm->nextSignal_ = now + RepeatInterval;
                }
                next = std::min(next, alarm->nextSignal_);
            }
            sleepsUntil = next;
            if (next == Clock::time_point::max())
                changed.wait(lock);
            else
                changed.wait_until(lock, next);
        }
    }
};

int ThreadAlarm::signalNumber() { return SIGRTMIN + SignalAboveFirstFree; }

ThreadAlarm::ThreadAlarm(Clock::time_point deadline, Action action, void* data)
    : deadline_(deadline), action_(action), data_(data), thread_(::pthread_self()), nextSignal_(deadline),
      outer_(innermostAlarm)
{
    Watchdog::installHandler();
    Watchdog::letSignalThrough();
    std::atomic_signal_fence(std::memory_order_release);
    innermostAlarm = this;
    std::atomic_signal_fence(std::memory_order_release);
    try {
        Watchdog::get().add(this);
    } catch (...) {
        innermostAlarm = outer_;
        throw;
    }
}

ThreadAlarm::~ThreadAlarm()
{
    // No signal is sent for the alarm after this; one already sent finds
    // it gone once it is unlinked below.
    Watchdog::get().remove(this);
    assert(innermostAlarm == this);
    std::atomic_signal_fence(std::memory_order_release);
    innermostAlarm = outer_;
    std::atomic_signal_fence(std::memory_order_release);
}

} // namespace Platform::Sync
