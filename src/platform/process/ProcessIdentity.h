#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Which process ran, told apart from any later one: a process id alone is
// given again to a new process once the old one has ended, so the identity
// also holds when the process started (clock ticks after the boot, as the
// kernel keeps it) and which boot that was.
namespace Platform::Process {

struct ProcessIdentity {
    int64_t id = 0;
    uint64_t startTicks = 0;
    // The kernel's boot id: lower-case hexadecimal digits and hyphens.
    std::string boot;

    bool operator==(const ProcessIdentity&) const = default;

    // "<id>.<start ticks>.<boot>": fit for a file name.
    std::string text() const;
    // The identity `text()` wrote; none for anything else.
    static std::optional<ProcessIdentity> parse(std::string_view text);
};

// This process; the start ticks and the boot are 0 and empty when the
// system does not tell them.
ProcessIdentity currentProcess();

// The process that runs now under `id`; none when no process has that id
// or it has ended (one whose parent has not yet collected it too).
std::optional<ProcessIdentity> runningProcess(int64_t id);

// Whether that process still runs: one of that id started at that time in
// this boot, and has not ended (a process that ended but whose parent has
// not yet collected it runs no more).
bool isProcessRunning(const ProcessIdentity& identity);

} // namespace Platform::Process
