#pragma once

#include "cache/CacheKey.h"
#include "system/Config.h"
#include "system/LruCache.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Effect {
class EffectBase;
}
namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Cache {

class ImageCache;

// GPU images made from the image cache's decoded images, so that an image
// shown on many frames is uploaded once, and per-effect render targets kept
// under ":" and the effect's instance id. No loader thread: images are
// uploaded on the calling render thread. A per-frame budget keeps a frame
// that uploads much from flooding the cache: once the images made for one
// frame reach it, the next frame makes its images directly.
//
// Threads: the render threads call every operation; `mutex_` guards the
// store. The frame counters are atomics written by the video render worker
// (startFrame) and the object render thread (the image calls).
class VramCache {
public:
    using ResourcePtr = std::shared_ptr<Media::ResourceBuffer>;
    static constexpr int DefaultMegabytes = 384;
    // Every GPU image is counted as eight bytes per pixel.
    static constexpr uint64_t BytesPerPixel = 8;

    explicit VramCache(ImageCache& images);
    ~VramCache();
    VramCache(const VramCache&) = delete;
    VramCache& operator=(const VramCache&) = delete;

    // A new GPU image of the file owned by the caller; null when the image
    // cannot be read.
    std::unique_ptr<Media::ResourceBuffer> createImageResource(const std::wstring& path);
    // The shared GPU image of the file, not to be modified; null when the
    // image cannot be read.
    ResourcePtr getImageResource(const std::wstring& path);
    // Prepares the file's image for a later call.
    void preloadImageFile(const std::wstring& path);

    // A render target of the effect instance, cleared to transparent,
    // cached in place of an earlier one of the same effect.
    ResourcePtr createRenderTarget(const Effect::EffectBase& effect, uint32_t width, uint32_t height);
    // The effect's cached render target when its size matches (width and
    // height 0 take any size); null otherwise.
    ResourcePtr findResource(const Effect::EffectBase& effect, uint32_t width, uint32_t height);

    // The filtered image of a pure object chain stored for `owner` under the
    // same key, shared (to be read only); null otherwise. Counted in the
    // frame's bytes like an image file.
    std::unique_ptr<Media::ResourceBuffer> findFilteredResult(uint64_t owner, const std::wstring& key);
    // Remembers the key for `owner`; keeps a share of the image only when
    // the key equals the one remembered before, so that a chain whose
    // result changes every frame costs no image. Nothing while the frame
    // budget is spent.
    void storeFilteredResult(uint64_t owner, const std::wstring& key, const Media::ResourceBuffer& image);
    size_t filteredResultCount();

    // Sets the budget and the store's limit to megabytes × 2^20 and evicts.
    void setCacheSize(int megabytes);
    int sizeMegabytes() const { return megabytes_; }
    void clear();

    // Called by the video render worker before each frame's objects render.
    void startFrame();
    uint64_t frameBytes() const { return frameBytes_.load(); }
    uint64_t previousFrameBytes() const { return previousFrameBytes_.load(); }
    // Whether the next image call goes through the store.
    bool usesCache() const;

    size_t count();
    uint64_t total();
    bool isCached(const std::wstring& path);

    // The GPU image of a decoded image in the device's pixel format.
    static ResourcePtr makeSharedResource(const Media::ImageBuffer& image);
    static uint64_t sizeOf(uint32_t width, uint32_t height);
    static std::wstring renderTargetName(const Effect::EffectBase& effect);

private:
    // The cached image of the path, uploaded on a miss; null when it cannot
    // be read.
    ResourcePtr getOrCreateImage(const std::wstring& path);

    ImageCache& images_;
    System::Config::Section section_{"Cache"};
    int megabytes_ = DefaultMegabytes;
    System::Config::Int megabytesParameter_{section_, "VramCacheSize", &megabytes_, DefaultMegabytes};
    std::optional<System::Config::SectionBinding> binding_;
    std::mutex mutex_;
    System::LruCache<CacheKey, ResourcePtr> store_{0};
    // One entry per owner (CacheKey{owner id in decimal, 0}): its last key
    // and, once that key came twice in a row, the image. Guarded by `mutex_`.
    struct FilteredResult {
        std::wstring key;
        ResourcePtr image;
    };
    System::LruCache<CacheKey, FilteredResult> results_{0};
    std::atomic<uint64_t> frameBytes_{0};
    std::atomic<uint64_t> previousFrameBytes_{0};
    std::atomic<uint64_t> budget_{0};
};

// A new GPU image made from the image, owned by the caller; null for an
// empty image.
std::unique_ptr<Media::ResourceBuffer> createResourceFromImage(const std::shared_ptr<Media::ImageBuffer>& image);

} // namespace Cache
