/*
 * Hashes cache keys and converts between scene ids and their cache names. Working byte by byte
 * through shifts keeps the hash independent of the machine's byte order and of the width of
 * wchar_t.
 */
#include "cache/CacheKey.h"

#include <cwchar>

namespace Cache {

namespace {

constexpr uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;

inline void fnvByte(uint64_t& hash, uint8_t byte)
{
    hash ^= byte;
    hash *= fnvPrime;
}

inline void fnvUnit(uint64_t& hash, uint16_t unit)
{
    fnvByte(hash, static_cast<uint8_t>(unit & 0xff));
    fnvByte(hash, static_cast<uint8_t>(unit >> 8));
}

} // namespace

uint64_t CacheKey::hash() const noexcept
{
    uint64_t indexHash = fnvOffsetBasis;
    // Widening keeps the sign, so index -1 feeds eight 0xff bytes.
    const auto widened = static_cast<uint64_t>(static_cast<int64_t>(index));
    for (int i = 0; i < 8; ++i)
        fnvByte(indexHash, static_cast<uint8_t>(widened >> (8 * i)));

    uint64_t nameHash = fnvOffsetBasis;
    for (wchar_t c : name) {
        const auto code = static_cast<uint32_t>(c);
        if (code >= 0x10000 && code <= 0x10ffff) {
            // U+1F600 gives v 0xf600 and so the units 0xd83d and 0xde00.
            const uint32_t v = code - 0x10000;
            fnvUnit(nameHash, static_cast<uint16_t>(0xd800 + (v >> 10)));
            fnvUnit(nameHash, static_cast<uint16_t>(0xdc00 + (v & 0x3ff)));
        } else {
            fnvUnit(nameHash, static_cast<uint16_t>(code));
        }
    }
    return indexHash ^ nameHash;
}

std::wstring makeSceneCacheName(int sceneId) { return L"*" + std::to_wstring(sceneId); }

bool isSceneCacheName(const std::wstring& name) { return !name.empty() && name[0] == L'*'; }

int parseSceneCacheName(const std::wstring& name)
{
    if (!isSceneCacheName(name) || name.size() < 2)
        return 0;
    int64_t value = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        const wchar_t c = name[i];
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + (c - L'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the name is.
        // "*12" gives 12; "*2147483648", "*-5" and "*1a" give 0.
        if (value > INT32_MAX)
            return 0;
    }
    return static_cast<int>(value);
}

} // namespace Cache
