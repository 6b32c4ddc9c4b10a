#pragma once

#include <span>

namespace Component {

// The program's data folders as the menus that open them list them: the
// label and the path with its variable.
struct DataFolder {
    const wchar_t* text;
    const wchar_t* path;
};

std::span<const DataFolder> dataFolders();

} // namespace Component
