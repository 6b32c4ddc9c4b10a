#pragma once

#include <cstddef>
#include <string>

namespace System {

// 64-bit FNV-1a over the UTF-16 bytes of a name (low byte first): the hash
// of the registry's maps and of option labels.
struct NameHash {
    size_t operator()(const std::wstring& name) const;
};

} // namespace System
