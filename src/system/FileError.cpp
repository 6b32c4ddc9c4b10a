#include "system/FileError.h"

#include "system/Exception.h"
#include "system/Strings.h"

namespace System {

std::wstring FileError::reason() const
{
    return fromUtf8(Exception::systemText(Exception::hresultFromErrno(code_)));
}

std::wstring FileError::reasonOf(const std::exception& error)
{
    const auto* fileError = dynamic_cast<const FileError*>(&error);
    return fileError ? fileError->reason() : std::wstring();
}

} // namespace System
