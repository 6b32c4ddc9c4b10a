#pragma once

#include "platform/sync/Thread.h"
#include "sync/Event.h"
#include "sync/Semaphore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Worker {

// A named thread that runs queued tasks one at a time, in queue order. Each
// task carries a key of its caller's choosing so that queued tasks can be
// cancelled; -1 is reserved for the marker of waitAllTasks. A task that
// throws does not end the thread: the exception is logged with the thread's
// name and, by default, handed to the main thread, which rethrows it there
// (see ExceptionReport for the workers that report it instead).
//
// Stopping never waits without bound: a task stuck in a system call (a file
// on a stalled network mount, a device that never answers) cannot be
// interrupted, and waiting for it would keep the program from ending. After
// the stop wait limit the thread is abandoned (detached and left to the
// process exit); what the loop itself uses is shared with the thread, so
// that the worker object may go while the thread still runs.
class WorkerThread {
public:
    struct Task {
        int32_t key;
        std::function<void()> function;
    };

    // What becomes of an exception that leaves a task.
    enum class ExceptionReport {
        // Logged, then thrown again on the main thread, whose exception
        // handling ends the program.
        RethrowOnMainThread,
        // Logged and shown in an error box the first time its text occurs
        // on this worker; the program goes on. For the render workers,
        // where an effect that fails once usually fails on every frame: a
        // failure costs that frame's part, never the editor, and is told
        // once, not once per frame.
        ShowOnce,
    };
    // Distinct texts a ShowOnce worker remembers; further new ones are only
    // logged.
    static constexpr size_t MaxShownExceptions = 32;

    static constexpr int32_t waitMarkerKey = -1;
    // The stack of the threads that run scripts (render and output
    // workers): a script may take the C stack down to the Lua host's
    // reserve, so these threads get a fixed size, whatever the shell's
    // stack limit makes the default.
    static constexpr size_t scriptStackBytes = size_t{16} << 20;
    // How long stop() waits for the running task to end, unless the
    // process's limit was changed (setProcessStopWaitLimit).
    static constexpr std::chrono::milliseconds defaultStopWaitLimit{std::chrono::seconds(10)};
    // The stop wait limit of the workers made from now on, and the whole
    // close's deadline (the program's close waits for nothing longer, all
    // its waits together); tests shorten it before they start the program.
    static void setProcessStopWaitLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds processStopWaitLimit();

    // Starts the thread, with at least stackBytes of stack when given (0:
    // the system's default). A thread that cannot be started throws
    // std::system_error (resource unavailable, try again).
    explicit WorkerThread(const char* name, size_t stackBytes = 0);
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
    // worker stop meanwhile, has been dropped) and none of them still runs:
    // on a stopped worker, once the task it had begun has ended (from the
    // main thread, at most the stop wait limit). Called from the worker
    // itself it throws std::system_error (resource deadlock would occur)
    // instead of waiting for itself, or returns at once when stopped.
    void waitAllTasks();
    // Ends the thread after its running task; queued tasks are dropped and
    // their slots given back, so that a producer blocked on a full queue
    // wakes and drops its task too. A running task that has not ended within
    // the stop wait limit is abandoned with its thread (see above); on the
    // thread closing the program, within the close's deadline too, and an
    // abandoned thread there ends the process at once (the close cannot go
    // on freeing what that thread may still use). From the worker itself:
    // std::system_error (resource deadlock would occur).
    void stop();
    // Asks the thread to stop after its running task, which learns it from
    // currentIsStopping(), without waiting: the workers of a close wind down
    // together while it saves its files. No queued task starts any more;
    // stop() then waits for the thread and drops them.
    void requestStop();
    // Set by the owner before stop(); tests shorten it.
    void setStopWaitLimit(std::chrono::milliseconds limit) { stopWaitLimit_ = limit; }

    // The queue bound: Sync::Semaphore::setMax(n) sets it once, before use.
    Sync::Semaphore& semaphore();

    size_t taskCount();
    int32_t maxTaskCount() { return semaphore().max(); }
    bool isRunning() const;
    bool isBusy() const;
    const std::string& name() const;
    // Whether stop() gave up waiting for this worker's thread.
    bool isAbandoned() const { return abandoned_.load(); }
    // Whether the worker running the calling thread is being stopped: a
    // long task looks at it between its steps and ends early, so that a
    // stop waits for one step, not for the whole task. False on threads
    // that are no worker's.
    static bool currentIsStopping();
    // Worker threads abandoned in this process so far: the process must then
    // end without running the destructors a stuck thread may still reach.
    static int abandonedCount();

    // Set by the owner right after construction, before the first task.
    void setExceptionReport(ExceptionReport report);

    // The tasks that have failed so far and the text of the last; any
    // thread.
    struct Failures {
        uint64_t count = 0;
        std::string last;
    };
    Failures failures() const;
    // While set, a ShowOnce worker logs a failing task without showing it:
    // the one who asked for the work tells the user its own way. Set and
    // cleared by tasks of this worker, so that it covers the tasks queued
    // between them.
    void setFailuresQuiet(bool quiet);

    // Marks this worker as one the main thread waits for (the render
    // workers): code running on it must never wait for the main thread in
    // turn. Set by the owner right after construction.
    void refuseMainThreadWaits();
    // Whether the calling thread is such a worker.
    static bool currentRefusesMainThreadWaits();

private:
    struct Loop;

    // Shared with the thread, which may outlive this object once abandoned.
    std::shared_ptr<Loop> loop_;
    // The stop wait limit as a wait of the calling thread takes it (on the
    // closing thread, at most what is left of the close's deadline):
    // 0 .. INT32_MAX ms.
    int stopWaitMilliseconds() const;
    // Sets running off and wakes the thread.
    void markStopping();
    Platform::Sync::SizedThread thread_;
    // Set by the owner before the stop; read by stop() and by the waits on
    // a stopped worker.
    std::chrono::milliseconds stopWaitLimit_ = processStopWaitLimit();
    std::atomic<bool> abandoned_{false};
    // Taken by the one stop() that waits for the thread and joins it.
    std::atomic<bool> joinTaken_{false};
};

} // namespace Worker
