#include "window/EventLoopLockWaiter.h"

#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>

namespace Window {

namespace {

// The code a wake ends the loops with; the main loop's end gives another.
constexpr int wokenCode = 1;

} // namespace

EventLoopLockWaiter::EventLoopLockWaiter(std::function<void()> closing) : closing_(std::move(closing)) {}

EventLoopLockWaiter::~EventLoopLockWaiter() = default;

bool EventLoopLockWaiter::waitUntil(const std::function<bool()>& woken)
{
    while (!woken()) {
        QEventLoop loop;
        loops_.push_back(&loop);
        const int result = loop.exec(QEventLoop::ExcludeUserInputEvents);
        loops_.erase(std::find(loops_.begin(), loops_.end(), &loop));
        // Anything but a wake ended the loop: the application was asked to
        // end its main loop (every loop of the thread ends with it, and any
        // loop begun afterwards returns at once).
        if (result != wokenCode)
            return false;
    }
    return true;
}

void EventLoopLockWaiter::wake()
{
    // Every loop in progress ends, the outer ones as soon as the inner
    // ones returned; each checks its own condition again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (QEventLoop* loop : loops_)
                loop->exit(wokenCode);
        },
        Qt::QueuedConnection);
}

void EventLoopLockWaiter::closing()
{
    if (closing_)
        closing_();
}

} // namespace Window
