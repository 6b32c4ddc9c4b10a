#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Window {

// Files dragged from the desktop over a window: the full paths in the order
// the desktop gives them, the pointer in screen coordinates, and whether the
// receiver under it takes them. Valid only during the message that carries it.
struct DropRecord {
    std::vector<std::wstring> files;
    int32_t x = 0;
    int32_t y = 0;
    bool accepted = false;
};

} // namespace Window
