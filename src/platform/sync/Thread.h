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
