#pragma once

namespace Setting {

// The thread priority that "system.conf" [Config] holds under `key`
// ("MainThreadPriority", "WorkerThreadPriority"; the key is created with no
// value when missing). 0 for a missing or malformed value or no settings
// service. Read on the main thread: the settings model has no lock, so a
// new thread is handed the number and applies it itself
// (System::Process::applyThreadPriority).
int readThreadPriority(const char* key);

// Reads and applies in one step, for the main thread.
void setThreadPriority(const char* key);

} // namespace Setting
