/*
 * Turns errno values into Result codes through the report module's conversion.
 */
#include "platform/audio/Result.h"

#include "platform/report/Report.h"

namespace Platform::Audio {

Result fromErrno(int error)
{
    return Platform::Report::hresultFromErrno(error);
}

} // namespace Platform::Audio
