/*
 * Expands both paths before the platform layer compares them, so differently written forms can
 * still match.
 */
#include "system/SameFile.h"

#include "platform/file/FileSystem.h"
#include "system/FileName.h"
#include "system/Strings.h"

namespace System::FileName {

bool isSameFile(const std::wstring& a, const std::wstring& b)
{
    return Platform::File::isSameFileName(toUtf8(makeExpandedPath(a)), toUtf8(makeExpandedPath(b)));
}

} // namespace System::FileName
