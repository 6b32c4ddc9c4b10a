#pragma once

#include "cache/AudioCache.h"
#include "cache/ImageCache.h"
#include "cache/MediaImageBridge.h"
#include "cache/ModelCache.h"
#include "cache/VramCache.h"
#include "cache/WaveformCache.h"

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
    WaveformCache& waveformCache() { return waveformCache_; }
    VramCache& vramCache() { return vramCache_; }

    // Empties every cache: image, audio, waveform, model and GPU images.
    void clearAll();
    // Before another scene becomes current: the waveform builder gives up
    // and its queue is run, and the rendered content of scenes (keys
    // beginning with "*") leaves the image and audio caches.
    void leaveScene();

    // Stops every loader thread (the waveform builder first) and releases
    // every waiter; the first step of shutdown, before the render workers
    // go.
    void stop();

private:
    ImageCache imageCache_;
    AudioCache audioCache_;
    ModelCache modelCache_;
    WaveformCache waveformCache_;
    // Given the image cache, whose decoded images it uploads.
    VramCache vramCache_;
    // Publishes the caches to the media and mask items while they exist.
    MediaImageBridge mediaImages_{imageCache_, vramCache_};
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
