#include "platform/audio/Result.h"

#include "system/Exception.h"

namespace Platform::Audio {

Result fromErrno(int error)
{
    return System::Exception::hresultFromErrno(error);
}

} // namespace Platform::Audio
