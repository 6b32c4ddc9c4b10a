#include "platform/process/Memory.h"

#include <malloc.h>
#include <sys/resource.h>

namespace Platform::Process {

uint64_t peakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    // Linux reports kibibytes.
    return uint64_t(usage.ru_maxrss) * 1024;
}

void returnLargeBlocksToSystem()
{
    // A fixed threshold also turns off the library's raising of it after
    // each large free.
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
}

void returnFreeMemory() { malloc_trim(0); }

} // namespace Platform::Process
