/*
 * Wraps Linux eventfd and timerfd descriptors as events, semaphores and timers with one set of
 * calls. The descriptors created here are non-blocking, so tryTake can probe without waiting, and
 * wait alternates it with poll. Both rely on errno: EAGAIN means not signalled, anything else a
 * failure.
 */
#include "platform/sync/Descriptor.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Platform::Sync {

Descriptor::~Descriptor()
{
    close();
}

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(other.fd_), kind_(other.kind_)
{
    // Leaves one owner, so the descriptor is closed once.
    other.fd_ = -1;
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is released first; without the self-assignment test this
        // would close the one being kept.
        close();
        fd_ = other.fd_;
        kind_ = other.kind_;
        other.fd_ = -1;
    }
    return *this;
}

Descriptor Descriptor::createEvent()
{
    return Descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), WaitKind::ManualEvent);
}

Descriptor Descriptor::createSemaphore(uint32_t initial)
{
    // EFD_SEMAPHORE makes each read take one unit instead of the whole counter.
    return Descriptor(::eventfd(initial, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE), WaitKind::Semaphore);
}

Descriptor Descriptor::createTimer()
{
    return Descriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), WaitKind::Timer);
}

void Descriptor::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool Descriptor::signal(uint64_t count)
{
    // Must come before the write, since a waiter can wake as soon as the write is done.
    published();
    for (;;) {
        if (::write(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count))
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool Descriptor::drain()
{
    uint64_t value = 0;
    for (;;) {
        // A semaphore descriptor gives one unit per read; the others give all.
        if (::read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            // A semaphore is read until nothing is left: with 3 units, three reads succeed and the
            // fourth ends the loop with EAGAIN.
            if (kind_ != WaitKind::Semaphore)
                return true;
            continue;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN means the counter is already clear, which is the state asked for.
        return errno == EAGAIN;
    }
}

bool Descriptor::tryTake()
{
    // An event is only polled, because a read would reset it and it must stay signalled for other
    // waiters.
    if (kind_ == WaitKind::ManualEvent) {
        pollfd p{fd_, POLLIN, 0};
        int n;
        while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        if (n > 0 && (p.revents & POLLIN)) {
            received();
            return true;
        }
        // A poll that finds nothing does not set errno, yet wait needs EAGAIN to tell this from a
        // failure.
        if (n >= 0)
            errno = EAGAIN;
        return false;
    }
    uint64_t value = 0;
    for (;;) {
        if (::read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            received();
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

int Descriptor::wait(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (tryTake())
            return 1;
        if (errno != EAGAIN)
            return -1;
        int remaining = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Reached only after a failed take, so a timeout of 0 still tries once.
            if (left <= 0)
                return 0;
            remaining = static_cast<int>(left);
        }
        // Another waiter may take the unit between the poll and the read;
        // the loop then waits again.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remaining) < 0 && errno != EINTR)
            return -1;
    }
}

bool Descriptor::arm(int64_t dueMs, int64_t periodMs)
{
    itimerspec due{};
    // A zero due time would disarm a timerfd; the earliest expiry is "now".
    const int64_t dueNs = dueMs > 0 ? dueMs * 1000000 : 1;
    // tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    due.it_value.tv_sec = dueNs / 1000000000;
    due.it_value.tv_nsec = dueNs % 1000000000;
    due.it_interval.tv_sec = periodMs / 1000;
    due.it_interval.tv_nsec = (periodMs % 1000) * 1000000;
    return ::timerfd_settime(fd_, 0, &due, nullptr) == 0;
}

bool Descriptor::disarm()
{
    itimerspec due{};
    // An all-zero expiry stops the timer.
    return ::timerfd_settime(fd_, 0, &due, nullptr) == 0;
}

} // namespace Platform::Sync
