/*
 * Hashes a wide string as UTF-16 code units, so the result does not depend on the width of
 * wchar_t.
 */
#include "system/NameHash.h"

#include <cstdint>

namespace System {

size_t NameHash::operator()(const std::wstring& name) const
{
    uint64_t h = 0xcbf29ce484222325ULL;
    auto unit = [&h](uint32_t u) {
        h ^= static_cast<uint8_t>(u);
        h *= 0x100000001b3ULL;
        h ^= static_cast<uint8_t>(u >> 8);
        h *= 0x100000001b3ULL;
    };
    for (wchar_t c : name) {
        const auto code = static_cast<uint32_t>(c);
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction and becomes 0xD83D, 0xDE00.
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    return static_cast<size_t>(h);
}

} // namespace System
