#include "edit/EditService.h"

#include "platform/sync/ShutdownDeadline.h"

#include <atomic>

namespace Edit {

namespace {

// Installed once per run of the window side; read by the readers' threads.
std::atomic<LockWaiter*> installedWaiter{nullptr};

} // namespace

void EditService::setLockWaiter(LockWaiter* waiter)
{
    installedWaiter.store(waiter);
}

LockWaiter* EditService::lockWaiter()
{
    return installedWaiter.load();
}

void EditService::lockForWrite()
{
    if (editLock_.try_lock())
        return;
    LockWaiter* waiter = installedWaiter.load();
    // Off the main thread, and on the closing main thread (whose waits end
    // the process at the deadline), the lock is waited for as it is.
    if (!isMainThread() || Platform::Sync::ShutdownDeadline::forCurrentThread()) {
        editLock_.lock();
        return;
    }
    if (waiter) {
        mainThreadWaits_.fetch_add(1);
        // Announced before the count is read: a reader that leaves after
        // the read wakes this wait.
        waitingTransactions_.fetch_add(1);
        struct Waiting {
            std::atomic<int>& count;
            ~Waiting() { count.fetch_sub(1); }
        } waiting{waitingTransactions_};
        for (;;) {
            const uint64_t seen = readersLeft_.load();
            if (editLock_.try_lock())
                return;
            if (!waiter->waitUntil([this, seen] { return readersLeft_.load() != seen; }))
                break;
        }
        // The program closes: the rest of the wait keeps the close's
        // deadline, which ends the process when the reader does not let go
        // in time.
        waiter->closing();
        editLock_.lock();
        return;
    }
    mainThreadBlocks_.fetch_add(1);
    editLock_.lock();
}

void EditService::readerLeft()
{
    readersLeft_.fetch_add(1);
    if (waitingTransactions_.load() > 0)
        if (LockWaiter* waiter = installedWaiter.load())
            waiter->wake();
    // Typed text may be waiting for the lock the section held.
    typedEdits.readerLeft();
}

} // namespace Edit
