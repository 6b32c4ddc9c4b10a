#include "platform/process/Memory.h"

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

} // namespace Platform::Process
