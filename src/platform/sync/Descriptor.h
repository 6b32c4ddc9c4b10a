#pragma once

#include <atomic>
#include <cstdint>

namespace Platform::Sync {

// How a satisfied wait changes the object, as the waits of the main loop and
// of the wrappers must know: a manual-reset event stays signalled, a
// semaphore gives one unit, a timer is reset until its next expiry.
enum class WaitKind { ManualEvent, Semaphore, Timer };

// One owned kernel descriptor (an eventfd or a timerfd) that can be waited
// on. Failures report false or -1 with errno set, so that the callers build
// their error exceptions from it.
class Descriptor {
public:
    Descriptor() = default;
    Descriptor(int fd, WaitKind kind) : fd_(fd), kind_(kind) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Not signalled at first.
    static Descriptor createEvent();
    // `initial` free units.
    static Descriptor createSemaphore(uint32_t initial);
    // Disarmed.
    static Descriptor createTimer();

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    WaitKind kind() const { return kind_; }
    void close();

    // Adds `count` to the counter: sets an event, releases semaphore units.
    bool signal(uint64_t count = 1);
    // Clears the counter without waiting (resets an event or a timer).
    bool drain();
    // Takes what a satisfied wait takes, without blocking: one semaphore unit,
    // a timer's expirations; for an event, whether it is set. False when the
    // object is not signalled (errno EAGAIN) or on failure.
    bool tryTake();
    // Waits until the object is signalled and takes what a wait takes.
    // timeoutMs < 0 waits without limit. 1 taken, 0 timed out, -1 failed.
    int wait(int timeoutMs = -1);

    // Timer only: first expiry after dueMs, then every periodMs (0 = once).
    bool arm(int64_t dueMs, int64_t periodMs);
    bool disarm();

private:
    // What a signalling thread wrote before signal() is visible to the thread
    // whose wait it satisfied: the kernel orders the two calls, and this
    // counter states the same order in the language's own terms.
    void published() { sequence_.fetch_add(1, std::memory_order_release); }
    void received() const { (void)sequence_.load(std::memory_order_acquire); }

    int fd_ = -1;
    WaitKind kind_ = WaitKind::ManualEvent;
    std::atomic<uint64_t> sequence_{0};
};

} // namespace Platform::Sync
