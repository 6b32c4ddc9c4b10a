/*
 * Loads 3D models through the budgeted store, either waited for or in the background, with one key
 * and one loader for both ways.
 */
#include "cache/ModelCache.h"

namespace Cache {

uint64_t ModelCache::sizeOf(const Media::ModelBuffer& model)
{
    uint64_t total = 0;
    for (const auto& entry : model.entries)
        total += uint64_t(entry.vertices.size()) * sizeof(Media::ModelVertex) / 32 * 32;
    return total;
}

ModelCache::Store::Loader ModelCache::makeModelLoader(const ModelCacheKey& key)
{
    return [this, key] {
        // The mark stays in the key, so "*a" and "a" are two entries read from one file.
        const bool marked = !key.name.empty() && key.name[0] == L'*';
        ModelPtr model = Media::ModelBuffer::loadFromFile(marked ? key.name.substr(1) : key.name, marked);
        store_.put(key, model);
    };
}

ModelCache::ModelPtr ModelCache::loadModel(const std::wstring& path)
{
    ModelCacheKey key{path, 0};
    return store_.store().load(key, makeModelLoader(key));
}

void ModelCache::preloadModel(const std::wstring& path)
{
    ModelCacheKey key{path, 0};
    store_.store().preload(key, makeModelLoader(key));
}

} // namespace Cache
