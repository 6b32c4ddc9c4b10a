/*
 * Keeps uploaded images for reuse in two stores under one mutex: file images and render targets in
 * one, filtered results by owner in the other. The image calls first ask usesCache: while the
 * previous frame's bytes stayed below the budget they go through the store, otherwise they upload
 * straight from the image cache's decoded image. startFrame has to run before each frame's
 * objects, because it turns the running byte count into the previous frame's count that this
 * choice reads.
 */
#include "cache/VramCache.h"

#include "cache/CacheSettings.h"
#include "cache/ImageCache.h"
#include "effect/EffectBase.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"

namespace Cache {

namespace {

// Widened to 64 bits before the shift, so large settings do not overflow: 384 gives 402653184.
// Zero and negative settings give 0, which turns the cache off.
uint64_t megabytesToBytes(int megabytes) { return megabytes > 0 ? uint64_t(megabytes) << 20 : 0; }

} // namespace

VramCache::VramCache(ImageCache& images) : images_(images)
{
    loadCacheSection(section_, binding_);
    // Both stores are built with a limit of 0 and get their real one here, after the settings have
    // been loaded.
    setCacheSize(megabytes_);
}

VramCache::~VramCache()
{
    clear();
    binding_.reset();
}

uint64_t VramCache::sizeOf(uint32_t width, uint32_t height) { return uint64_t(width) * height * BytesPerPixel; }

std::wstring VramCache::renderTargetName(const Effect::EffectBase& effect)
{
    // The colon sets render targets apart from the file paths in the same store: instance 12
    // becomes ":12".
    return L":" + std::to_wstring(effect.instanceId);
}

VramCache::ResourcePtr VramCache::makeSharedResource(const Media::ImageBuffer& image)
{
    ResourcePtr resource(Media::ResourceBuffer::ResourceBufferFromImage(image));
    // Cached images are only read. Without write views, a write would
    // first copy the texture and leave the buffers shared from it as they are.
    if (resource) {
        resource->renderTargetView.reset();
        resource->unorderedAccessView.reset();
    }
    return resource;
}

std::unique_ptr<Media::ResourceBuffer> createResourceFromImage(const std::shared_ptr<Media::ImageBuffer>& image)
{
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    return Media::ResourceBuffer::ResourceBufferFromImage(*image);
}

void VramCache::setCacheSize(int megabytes)
{
    megabytes_ = megabytes;
    budget_ = megabytesToBytes(megabytes);
    std::lock_guard lock(mutex_);
    // Each store gets the whole budget as its own limit, so at 384 megabytes the two together may
    // count up to 768.
    store_.setLimit(int64_t(megabytesToBytes(megabytes)));
    store_.trim();
    results_.setLimit(int64_t(megabytesToBytes(megabytes)));
    results_.trim();
}

void VramCache::clear()
{
    std::lock_guard lock(mutex_);
    store_.clear();
    results_.clear();
}

std::unique_ptr<Media::ResourceBuffer> VramCache::findFilteredResult(uint64_t owner, const std::wstring& key)
{
    if (!usesCache())
        return nullptr;
    ResourcePtr image;
    {
        std::lock_guard lock(mutex_);
        auto* entry = results_.touch(CacheKey{std::to_wstring(owner), 0});
        if (!entry || !entry->value.image || entry->value.key != key)
            return nullptr;
        // This pointer keeps the buffer alive after the lock is released, even if another thread
        // then evicts or replaces the entry.
        image = entry->value.image;
    }
    frameBytes_ += sizeOf(image->width, image->height);
    return image->share();
}

void VramCache::storeFilteredResult(uint64_t owner, const std::wstring& key, const Media::ResourceBuffer& image)
{
    if (!usesCache() || image.width == 0 || image.height == 0 || !image.texture)
        return;
    const CacheKey name{std::to_wstring(owner), 0};
    std::lock_guard lock(mutex_);
    auto* entry = results_.find(name);
    // For keys A, A, A, B of one owner: the first A stores only the key at size 0, the second adds
    // the image, the third returns early below, and B replaces the entry and drops the image.
    if (!entry || entry->value.key != key) {
        // Seen once: only the key, no image held.
        results_.put(name, FilteredResult{key, nullptr}, 0);
        return;
    }
    if (entry->value.image)
        return;
    // Shared, not copied; without write views a write to the cached
    // buffer would first take a copy, as with the image files' buffers.
    ResourcePtr shared(image.share());
    shared->renderTargetView.reset();
    shared->unorderedAccessView.reset();
    results_.put(name, FilteredResult{key, shared}, int64_t(sizeOf(image.width, image.height)));
}

size_t VramCache::filteredResultCount()
{
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& entry : results_.entries())
        count += entry.value.image ? 1 : 0;
    return count;
}

void VramCache::startFrame()
{
    // Read and reset in one atomic step, so bytes added by the object render thread meanwhile
    // count for one frame or the other and are not lost.
    previousFrameBytes_ = frameBytes_.exchange(0);
}

bool VramCache::usesCache() const
{
    const uint64_t budget = budget_.load();
    // A 1920×1080 image counts 16588800 bytes, so with 384 megabytes a frame that counted 24 of
    // them stays below the budget, while 25 reach it and make the next frame bypass the store.
    return budget > 0 && previousFrameBytes_.load() < budget;
}

size_t VramCache::count()
{
    std::lock_guard lock(mutex_);
    return store_.count();
}

uint64_t VramCache::total()
{
    std::lock_guard lock(mutex_);
    return uint64_t(store_.total());
}

bool VramCache::isCached(const std::wstring& path)
{
    std::lock_guard lock(mutex_);
    return store_.find(CacheKey{path, 0}) != nullptr;
}

VramCache::ResourcePtr VramCache::getOrCreateImage(const std::wstring& path)
{
    const CacheKey key{path, 0};
    {
        std::lock_guard lock(mutex_);
        // A hit returns under the lock; the scope ends before decoding, and the lock is taken
        // again only to store the result.
        if (auto* entry = store_.touch(key); entry && entry->value)
            return entry->value;
    }
    // Decoded and uploaded outside the lock, so that a slow file does not
    // stall the other render thread's cached images; two threads missing
    // the same image at once both upload it and the later store wins.
    auto image = images_.getImageFile(path);
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    ResourcePtr resource = makeSharedResource(*image);
    std::lock_guard lock(mutex_);
    store_.put(key, resource, int64_t(sizeOf(resource->width, resource->height)));
    return resource;
}

std::unique_ptr<Media::ResourceBuffer> VramCache::createImageResource(const std::wstring& path)
{
    if (usesCache()) {
        ResourcePtr shared = getOrCreateImage(path);
        if (!shared)
            return nullptr;
        frameBytes_ += sizeOf(shared->width, shared->height);
        // The caller owns this object, but it shares the cached texture; the path below uploads a
        // separate one that is not stored.
        return shared->share();
    }
    auto image = images_.getImageFile(path);
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    frameBytes_ += sizeOf(image->width, image->height);
    return Media::ResourceBuffer::ResourceBufferFromImage(*image);
}

VramCache::ResourcePtr VramCache::getImageResource(const std::wstring& path)
{
    if (usesCache())
        return getOrCreateImage(path);
    auto image = images_.getImageFile(path);
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    frameBytes_ += sizeOf(image->width, image->height);
    // Not stored, but stripped of its write views like a cached image, so callers can treat both
    // results alike.
    return makeSharedResource(*image);
}

void VramCache::preloadImageFile(const std::wstring& path)
{
    // With a budget of 0 the image calls go straight to the image cache, so the preload has to
    // reach it whatever the store holds.
    if (budget_.load() > 0 && isCached(path))
        return;
    images_.preloadImageFile(path);
}

VramCache::ResourcePtr VramCache::createRenderTarget(const Effect::EffectBase& effect, uint32_t width,
                                                     uint32_t height)
{
    auto target = std::make_shared<Media::ResourceBuffer>(width, height);
    target->createRenderTargetView();
    const float transparent[4] = {0, 0, 0, 0};
    target->clear(transparent);
    std::lock_guard lock(mutex_);
    // Stored whatever the frame budget says, because findResource looks here without asking
    // usesCache. The target is created and cleared before the lock is taken.
    store_.put(CacheKey{renderTargetName(effect), 0}, target, int64_t(sizeOf(width, height)));
    return target;
}

VramCache::ResourcePtr VramCache::findResource(const Effect::EffectBase& effect, uint32_t width, uint32_t height)
{
    std::lock_guard lock(mutex_);
    auto* entry = store_.touch(CacheKey{renderTargetName(effect), 0});
    if (!entry || !entry->value)
        return nullptr;
    // Only 0 by 0 takes any size; 640 by 0 is compared as it stands and does not match a 640 by
    // 480 target. A mismatch leaves the entry in place until createRenderTarget replaces it.
    if ((width != 0 || height != 0) && (entry->value->width != width || entry->value->height != height))
        return nullptr;
    return entry->value;
}

} // namespace Cache
