#pragma once

namespace System::Process {

// Gives the calling thread the priority that "system.conf" [Config] holds
// under `key` ("MainThreadPriority", "WorkerThreadPriority"; the key is
// created with no value when missing). 0, a missing or malformed value, or
// no settings service leave the priority as it is. The value is a Windows
// thread priority (-2 lowest .. 2 highest, -15 idle, 15 time critical),
// applied best effort: a refused change is logged at ERROR and ignored.
void SetThreadPriority(const char* key);

// The two halves, for a thread that must not touch the settings itself
// (the settings model has no lock): read on the main thread, apply on the
// new thread.
int readThreadPriority(const char* key);
void applyThreadPriority(int priority);

} // namespace System::Process
