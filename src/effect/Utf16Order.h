#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace Effect {

// Ordinal order of two names by their UTF-16 code units, shorter first on a
// common prefix: the order preset and palette lists have always been shown
// in. Wide strings here hold whole code points, and a code point above the
// basic plane sorts by its high surrogate, so below U+E000..U+FFFF.
inline uint32_t firstUtf16Unit(wchar_t c)
{
    const uint32_t point = static_cast<uint32_t>(c);
    return point < 0x10000 ? point : 0xD800 + ((point - 0x10000) >> 10);
}

inline bool lessUtf16(const std::wstring& a, const std::wstring& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const uint32_t ua = firstUtf16Unit(a[i]);
        const uint32_t ub = firstUtf16Unit(b[i]);
        if (ua != ub)
            return ua < ub;
        // Same high surrogate: the low surrogates follow the code points.
        return static_cast<uint32_t>(a[i]) < static_cast<uint32_t>(b[i]);
    }
    return a.size() < b.size();
}

} // namespace Effect
