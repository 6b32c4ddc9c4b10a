#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace System {

// The display name of each key the shortcut system shows, by Windows
// virtual-key code (78 entries; code 0 has an empty name, a code without an
// entry is absent). Built on first use, never changed.
const std::unordered_map<int32_t, std::wstring>& keyNames();

} // namespace System
