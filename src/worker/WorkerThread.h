#pragma once

#include "sync/Event.h"
#include "sync/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Worker {

// A named thread that runs queued tasks one at a time, in queue order. Each
// task carries a key of its caller's choosing so that queued tasks can be
// cancelled; -1 is reserved for the marker of waitAllTasks. A task that
// throws does not end the thread: the exception is logged with the thread's
// name and handed to the main thread, which rethrows it there.
class WorkerThread {
public:
    struct Task {
        int32_t key;
        std::function<void()> function;
    };

    static constexpr int32_t waitMarkerKey = -1;

    // Starts the thread. A thread that cannot be started throws
    // std::system_error (resource unavailable, try again).
    explicit WorkerThread(const char* name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Appends the task and wakes the thread. With a bound, waits first for a
    // free slot. A stopped worker destroys the function without running it.
    void addTask(int32_t key, std::function<void()> function);
    // Removes every queued task with the key and gives their slots back; a
    // running task is not affected.
    void cancelTask(int32_t key);
    // Returns once every task queued before the call has run (or, should the
    // worker stop meanwhile, has been dropped). At once on a stopped worker;
    // called from the worker itself it throws std::system_error (resource
    // deadlock would occur) instead of waiting for itself.
    void waitAllTasks();
    // Ends the thread after its running task; queued tasks are dropped and
    // their slots given back, so that a producer blocked on a full queue
    // wakes and drops its task too. From the worker itself: std::system_error
    // (resource deadlock would occur).
    void stop();

    // The queue bound: Sync::Semaphore::setMax(n) sets it once, before use.
    Sync::Semaphore& semaphore() { return bound_; }

    size_t taskCount();
    int32_t maxTaskCount() { return bound_.max(); }
    bool isRunning() const { return running_; }
    bool isBusy() const { return busy_; }
    const std::string& name() const { return name_; }

    // Marks this worker as one the main thread waits for (the render
    // workers): code running on it must never wait for the main thread in
    // turn. Set by the owner right after construction.
    void refuseMainThreadWaits() { refusesMainThreadWaits_.store(true); }
    // Whether the calling thread is such a worker.
    static bool currentRefusesMainThreadWaits();

private:
    void threadMain();
    bool processTask();
    void reportException(std::exception_ptr exception);

    std::mutex mutex_;
    Sync::Event wake_;
    std::thread thread_;
    std::deque<Task> queue_;
    Sync::Semaphore bound_;
    std::atomic<bool> running_{true};
    std::atomic<bool> busy_{false};
    std::string name_;
    std::atomic<bool> refusesMainThreadWaits_{false};
    // "WorkerThreadPriority", read by the constructing thread.
    int priority_;
};

} // namespace Worker
