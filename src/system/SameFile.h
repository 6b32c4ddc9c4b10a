#pragma once

#include <string>

namespace System::FileName {

// Whether two paths name one file once their variables are expanded: the
// same file on the disk (through symbolic and hard links and relative
// names), or the same resolved path for files not there yet.
bool isSameFile(const std::wstring& a, const std::wstring& b);

} // namespace System::FileName
