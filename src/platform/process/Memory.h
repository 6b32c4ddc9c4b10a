#pragma once

#include <cstdint>

namespace Platform::Process {

// GetProcessMemoryInfo's PeakWorkingSetSize: the most memory the process
// has held resident so far, in bytes; 0 when it cannot be read.
uint64_t peakResidentBytes();

} // namespace Platform::Process
