#pragma once

#include "cache/AudioCache.h"
#include "cache/ImageCache.h"
#include "cache/ModelCache.h"

namespace Plugin {
class InputService;
}

namespace Cache {

// The process-wide caches through which effects, the render workers, the
// timeline and scripts read media. A counted singleton
// (System::Singleton<Cache::CacheService>) made at start-up after the
// plug-in services and before the effect registry; the caches are made in
// member order and go in reverse, each stopping its loader thread first.
// The scratch areas of the media readers are process-wide records of their
// own (plugin/SharedFileBuffer.h), usable before and after this service.
class CacheService {
public:
    // Without an input service the one of the running program is used.
    explicit CacheService(Plugin::InputService* input = nullptr);
    ~CacheService();
    CacheService(const CacheService&) = delete;
    CacheService& operator=(const CacheService&) = delete;

    // Null outside the service's scope.
    static CacheService* instance();

    ImageCache& imageCache() { return imageCache_; }
    AudioCache& audioCache() { return audioCache_; }
    ModelCache& modelCache() { return modelCache_; }

    // Stops every loader thread and releases every waiter; the first step
    // of shutdown, before the render workers go.
    void stop();

private:
    ImageCache imageCache_;
    AudioCache audioCache_;
    ModelCache modelCache_;
};

// The mix-in through which effects reach the cache service.
class CacheInstance {
public:
    CacheInstance() : cacheService_(CacheService::instance()) {}

    CacheService* cacheService() const { return cacheService_; }

private:
    CacheService* cacheService_;
};

} // namespace Cache
