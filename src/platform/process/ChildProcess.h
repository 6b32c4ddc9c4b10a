#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Helper programs the editor starts for work it cannot bound in its own
// process (the shader compiler). Such a helper never outlives the editor:
// it is ended by the system when the thread that started it ends (the
// editor ending, killed or not, included), and it keeps its own limits
// of time and memory besides the starter's watch.
namespace Platform::Process {

// The limits a helper runs under from its first instruction on, set in the
// child before it runs the program. 0: no limit of that kind.
struct ChildLimits {
    // Address space (RLIMIT_AS).
    uint64_t memoryBytes = 0;
    // Processor time (RLIMIT_CPU): the system ends the helper with SIGXCPU
    // at the limit and with SIGKILL a second later.
    unsigned processorSeconds = 0;
    // Time from the start: an alarm the helper process carries, so that the
    // system ends it with SIGALRM whatever the starter does.
    unsigned wallSeconds = 0;
};

struct StartedChild {
    int pid = -1;
    // Readable once the child has ended (a pidfd); the caller closes it.
    int ended = -1;
};

// Starts `program` with `arguments` (the program's own name first) and the
// environment of this process, `channel` as its standard input and output,
// its standard error discarded, no other descriptor of ours, every signal
// at its default and unblocked, no core file and `limits` set. The child
// is killed (SIGKILL) when the thread that called this ends, so that
// thread must wait for the child's end; a child whose starter ended
// before the request took hold ends at once. 0, or the errno value of the
// step that failed (nothing is left running then).
int startChild(const std::string& program, const std::vector<std::string>& arguments, int channel,
               const ChildLimits& limits, StartedChild& out);

} // namespace Platform::Process
