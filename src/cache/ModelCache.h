#pragma once

#include "cache/BudgetedStore.h"
#include "cache/CacheKey.h"
#include "cache/KeyedCache.h"
#include "media/ModelBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Cache {

// Loaded 3D models keyed by {model file path, 0}. A path that begins with
// "*" is cached under that name and loaded from the rest of the path in
// the mirrored coordinate system.
class ModelCache : public KeyedCache<ModelCache, ModelCacheKey, Media::ModelBuffer> {
public:
    using ModelPtr = std::shared_ptr<Media::ModelBuffer>;

    static constexpr int32_t QueueBound = 16;
    static constexpr int DefaultMegabytes = 64;

    ModelCache() = default;
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;

    // The model, loaded on a miss and waited for; empty when the file
    // cannot be read.
    ModelPtr loadModel(const std::wstring& path);
    void preloadModel(const std::wstring& path);

    Store::Loader makeModelLoader(const ModelCacheKey& key);

    // Bytes counted against the budget: each entry's vertex array, rounded
    // down to a multiple of 32 bytes.
    static uint64_t sizeOf(const Media::ModelBuffer& model);

private:
    friend class KeyedCache<ModelCache, ModelCacheKey, Media::ModelBuffer>;
    BudgetedStore<ModelCacheKey, Media::ModelBuffer> store_{"ModelCacheSize", DefaultMegabytes, QueueBound, &sizeOf};
};

} // namespace Cache
