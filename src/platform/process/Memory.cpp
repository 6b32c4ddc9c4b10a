#include "platform/process/Memory.h"

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Platform::Process {

uint64_t peakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    // Linux reports kibibytes.
    return uint64_t(usage.ru_maxrss) * 1024;
}

uint64_t residentBytes()
{
    // The second field of statm: resident pages.
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    return read && page > 0 ? uint64_t(resident) * uint64_t(page) : 0;
}

void returnLargeBlocksToSystem()
{
    // A fixed threshold also turns off the library's raising of it after
    // each large free.
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
}

void returnFreeMemory() { malloc_trim(0); }

bool makeResident(void* block, size_t bytes, bool (*stop)(const void* data), const void* data)
{
    static const size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t{4096};
    }();
    auto* const first = static_cast<volatile char*>(block);
    for (size_t at = 0; at < bytes; at += page) {
        if (stop && stop(data))
            return false;
        first[at] = 0;
    }
    // The last page, when the block starts inside a page.
    if (bytes > 0)
        first[bytes - 1] = 0;
    return true;
}

} // namespace Platform::Process
