#pragma once

#include <functional>

namespace Edit {

// How the main thread waits for the edit lock while a reader (a render
// frame, a plug-in handle) holds it. A frame may hold the lock for minutes;
// a main thread that blocked meanwhile would stop painting, laying out and
// answering the window manager's close. The window side installs a waiter
// that runs the main thread's events meanwhile, user input excepted (keys
// and clicks stay queued and come in their order once the transaction ran),
// so that the windows paint, timers run and the close box is taken.
//
// Threads: `waitUntil` and `closing` run on the main thread, `wake` on
// whichever thread ends a read section.
class LockWaiter {
public:
    virtual ~LockWaiter() = default;
    // Runs the main thread's events other than user input until `woken`
    // holds, checked after each wake. False when the program began to close
    // meanwhile (the main loop was asked to end): the caller must not wait
    // without bound any longer.
    virtual bool waitUntil(const std::function<bool()>& woken) = 0;
    // A reader let the lock go: the waits in progress check their condition.
    virtual void wake() = 0;
    // The program closes while a transaction still waits for the lock: the
    // close's deadline begins (its files written first), so that the rest
    // of the wait ends the process at the stop limit.
    virtual void closing() = 0;
};

} // namespace Edit
