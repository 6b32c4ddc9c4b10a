/*
 * Puts one mutex around a least-recently-used map of images, so each call is atomic by itself, but
 * a find followed by an add is not.
 */
#include "render/ResourceCache.h"

#include <algorithm>
#include <utility>

namespace Render {

ResourceCache::ResourceCache(int64_t limit) : entries_(std::max<int64_t>(limit, 0)) {}

std::shared_ptr<Media::ResourceBuffer> ResourceCache::find(const std::string& name)
{
    std::lock_guard lock(mutex_);
    // Even a lookup needs the lock, since touch reorders the entries. The shared pointer returned
    // keeps the image alive if a later add evicts it.
    auto* entry = entries_.touch(name);
    return entry ? entry->value : nullptr;
}

void ResourceCache::add(const std::string& name, std::shared_ptr<Media::ResourceBuffer> image, int64_t size)
{
    std::lock_guard lock(mutex_);
    entries_.put(name, std::move(image), std::max<int64_t>(size, 0));
}

int64_t ResourceCache::limit() const
{
    std::lock_guard lock(mutex_);
    return entries_.limit();
}

int64_t ResourceCache::total() const
{
    std::lock_guard lock(mutex_);
    return entries_.total();
}

size_t ResourceCache::count() const
{
    std::lock_guard lock(mutex_);
    return entries_.count();
}

} // namespace Render
