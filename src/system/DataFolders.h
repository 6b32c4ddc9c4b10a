#pragma once

#include <string>
#include <vector>

namespace System::FileName {

// The data folder and the subfolders that could not be made when the
// variable table was built (a read-only or full disk), building the table
// first when needed; empty when all are there. The variables name them all
// the same: reading finds nothing there, so the defaults apply, and each
// write fails with its own reason.
std::vector<std::wstring> unwritableDataFolders();

} // namespace System::FileName
