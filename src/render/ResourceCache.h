#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "system/LruCache.h"

namespace Media {
class ResourceBuffer;
}

namespace Render {

// The named images that scripts and mask items keep while one frame (or one
// nested render) is drawn: freed with the render, bounded by the worker's
// temporary image cache size. What a size means is up to the code that adds
// an entry (scripts give width x height in pixels).
class ResourceCache {
public:
    // A negative limit keeps nothing.
    explicit ResourceCache(int64_t limit);
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // The image stored under the name, which becomes the most recently used
    // entry; empty (and nothing changed) when the name is absent.
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& name);

    // Stores the image as the most recently used entry, replacing one of the
    // same name, then evicts from the least recently used end while the
    // total exceeds the limit. A negative size counts as 0, so that it
    // cannot hide other entries from the bound.
    void add(const std::string& name, std::shared_ptr<Media::ResourceBuffer> image, int64_t size);

    int64_t limit() const;
    int64_t total() const;
    size_t count() const;

private:
    mutable std::mutex mutex_;
    System::LruCache<std::string, std::shared_ptr<Media::ResourceBuffer>> entries_;
};

} // namespace Render
