#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::Process {

// GetProcessMemoryInfo's PeakWorkingSetSize: the most memory the process
// has held resident so far, in bytes; 0 when it cannot be read.
uint64_t peakResidentBytes();
// The memory the process holds resident now, in bytes; 0 when it cannot be
// read.
uint64_t residentBytes();

// Makes every heap block of LargeBlockBytes or more a mapping of its own,
// returned to the system when freed. Frames and GPU images of megabytes
// are made and freed on several threads each frame; with the C library's
// own rule, freed ones stay in per-thread heaps and the resident memory
// climbs to the sum of every thread's high point. Called once at start-up.
void returnLargeBlocksToSystem();
inline constexpr int LargeBlockBytes = 1 << 20;

// Gives the heap's free memory back to the system, in every thread's heap:
// after a burst of allocations that is over (a script that filled its
// memory cap), the freed blocks below LargeBlockBytes would otherwise stay
// with the process. Takes a few milliseconds; for rare moments only.
void returnFreeMemory();

// Writes a byte into every page of a block just taken (its content is not
// kept), so that the system provides each page now instead of at the first
// use: that is most of the time new memory costs. `stop` is asked before
// each page; once it answers true the rest is left, and false is returned.
bool makeResident(void* block, size_t bytes, bool (*stop)(const void* data), const void* data);

} // namespace Platform::Process
