#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Cache {

// What every cache entry is found by: a name (a track file name, a model
// path, or "*" and a scene id) and an integer (block, frame, or 0). Equal
// when both are equal character for character.
struct CacheKey {
    std::wstring name;
    int32_t index = 0;

    bool operator==(const CacheKey& other) const = default;

    // 64-bit FNV-1a of the integer widened to 64 bits (low byte first),
    // exclusive-or 64-bit FNV-1a of the name's UTF-16 code units (low byte
    // first, no terminator). Characters beyond the 16-bit plane count as
    // their surrogate pairs, so that a name hashes as the same text would
    // anywhere else.
    uint64_t hash() const noexcept;
};

struct CacheKeyHash {
    size_t operator()(const CacheKey& key) const noexcept { return static_cast<size_t>(key.hash()); }
};

// The keys of the four loading caches share one form; the names say which
// cache a key belongs to.
using AudioCacheKey = CacheKey;
using ImageCacheKey = CacheKey;
using ModelCacheKey = CacheKey;
using WaveformCacheKey = CacheKey;

// "*" followed by the scene id in decimal: the name under which the render
// workers store a scene's frames and sound blocks.
std::wstring makeSceneCacheName(int sceneId);
// Whether the name is a scene cache name (begins with "*").
bool isSceneCacheName(const std::wstring& name);
// The scene id of a scene cache name: the decimal number after "*"; 0 (no
// scene) when the rest is not a whole number that fits.
int parseSceneCacheName(const std::wstring& name);

} // namespace Cache

// The caches' tables (and System::LruCache) hash keys through std::hash.
template <>
struct std::hash<Cache::CacheKey> {
    size_t operator()(const Cache::CacheKey& key) const noexcept { return Cache::CacheKeyHash{}(key); }
};
