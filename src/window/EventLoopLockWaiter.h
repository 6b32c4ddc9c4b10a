#pragma once

#include "edit/LockWaiter.h"

#include <QObject>

#include <functional>
#include <vector>

class QEventLoop;

namespace Window {

// The main thread's wait for the edit lock: a local event loop that takes
// no user input (keys and clicks stay queued, so the user's steps keep
// their order), while painting, layout, timers and the window manager's
// requests (the close box among them) go on. A reader that leaves ends the
// loops in progress so that each tries the lock again; a transaction begun
// inside the wait (a timer's) waits in a loop of its own and runs whole
// before the one it interrupted. The end of the main loop (the close) ends
// every wait: from then on the close's deadline bounds it.
//
// Threads: lives on the main thread; `wake` may be called from any thread.
class EventLoopLockWaiter : public QObject, public Edit::LockWaiter {
public:
    // `closing` begins the close's deadline (see Edit::LockWaiter::closing).
    explicit EventLoopLockWaiter(std::function<void()> closing);
    ~EventLoopLockWaiter() override;

    bool waitUntil(const std::function<bool()>& woken) override;
    void wake() override;
    void closing() override;

private:
    std::function<void()> closing_;
    // The loops waiting now, innermost last; main thread.
    std::vector<QEventLoop*> loops_;
};

} // namespace Window
