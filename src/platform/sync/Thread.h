#pragma once

namespace Platform::Sync {

// Names the calling thread for debuggers and system tools. The system keeps
// 15 bytes; the name is cut at a character boundary (log lines keep the full
// name themselves).
void setCurrentThreadName(const char* name);

// The calling thread's name as the system keeps it ("" when unknown).
const char* currentThreadName();

// Applies a Windows-style thread priority (-15 idle .. -2 lowest .. 0 normal
// .. 2 highest .. 15 time critical) as the thread's nice value relative to
// the process's own, best effort.
// Returns 0, or the errno of the refused change (raising needs privileges).
int setCurrentThreadPriority(int priority);

} // namespace Platform::Sync

#include <cstddef>
#include <functional>
#include <pthread.h>

namespace Platform::Sync {

// A thread started with a stack of a chosen size (std::thread takes the
// system's default, which follows the shell's stack limit and may be small).
// Joined or detached once, like std::thread.
class SizedThread {
public:
    SizedThread() = default;
    ~SizedThread();
    SizedThread(const SizedThread&) = delete;
    SizedThread& operator=(const SizedThread&) = delete;

    // Runs body on a new thread with at least stackBytes of stack. Throws
    // std::system_error when the thread cannot be made.
    void start(std::function<void()> body, size_t stackBytes);
    void join();
    void detach();
    bool joinable() const { return started_; }
    // Whether the calling thread is this one.
    bool isCurrent() const;

private:
    pthread_t handle_{};
    // Joinable; made stays set after join or detach, for isCurrent.
    bool started_ = false;
    bool made_ = false;
};

// Bytes of stack left below the calling thread's current frame (stacks grow
// downwards here); the largest size_t when the thread's stack is unknown.
size_t stackRoomLeft();

} // namespace Platform::Sync
