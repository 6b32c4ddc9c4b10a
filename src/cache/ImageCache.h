#pragma once

#include "cache/BudgetedStore.h"
#include "cache/CacheKey.h"
#include "cache/KeyedCache.h"
#include "cache/ReplaceableRequester.h"
#include "event/EventInstance.h"
#include "media/ImageBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Scene;
}
namespace Plugin {
class InputService;
}

namespace Cache {

// Decoded still images and video frames as CPU images, and the frames of
// nested scenes that the video render worker has rendered, keyed by
// {track file name or scene cache name, frame}.
class ImageCache : public KeyedCache<ImageCache, ImageCacheKey, Media::ImageBuffer> {
public:
    using ImagePtr = std::shared_ptr<Media::ImageBuffer>;
    // Called by the render worker with the finished scene frame (empty when
    // it could not render it).
    using SceneFrameStore = std::function<void(ImagePtr image)>;
    // How scene frames are asked for: render `frame` of `scene`, then call
    // `store`. The video render worker of the render service unless
    // replaced.
    using SceneImageRequester =
        std::function<void(const std::shared_ptr<Edit::Scene>& scene, int frame, SceneFrameStore store)>;

    static constexpr int32_t QueueBound = 16;
    static constexpr int DefaultMegabytes = 768;

    // Without an input service the one of the running program is used.
    explicit ImageCache(Plugin::InputService* input = nullptr);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Frame 0 of the file, loaded on a miss and waited for; empty when it
    // cannot be read.
    ImagePtr getImageFile(const std::wstring& path);
    void preloadImageFile(const std::wstring& path);
    // The frame shown at `seconds` of the file's track, or of the scene
    // named "*id"; empty when there is none. A scene frame is returned only
    // once the render worker has stored it, never waited for. A track above
    // 50 throws "invalid track index".
    ImagePtr getVideoFrame(const std::wstring& name, int track, double seconds);
    // The same in the background: a file frame is queued for the loader
    // thread; a scene frame neither cached nor in flight is requested from
    // the render worker once. Never waits.
    void preloadVideoFrame(const std::wstring& name, int track, double seconds);

    // Holds the store to at most `megabytes` (0: the budget again) without
    // changing the saved budget.
    void capLimit(int megabytes);
    // Opens the key's name as video, reads the key's frame and stores it.
    Store::Loader makeFrameLoader(const ImageCacheKey& key);
    // Stores a rendered frame under the key (an empty one releases the
    // key's waiters with nothing).
    SceneFrameStore makeSceneFrameStore(const ImageCacheKey& key);

    // Replaces the video render worker as the producer of scene frames (an
    // empty function goes back to it).
    void setSceneImageRequester(SceneImageRequester requester);

    // Bytes counted against the budget: the pixel rows, padding included.
    static uint64_t sizeOf(const Media::ImageBuffer& image);
    // The scene of a scene cache name in the current project; null for
    // none.
    static std::shared_ptr<Edit::Scene> findScene(const std::wstring& name);
    // rate × seconds ÷ scale rounded half away from zero, within 0 … the
    // scene's last frame.
    static int sceneFrameAt(const Edit::Scene& scene, double seconds);

private:
    friend class KeyedCache<ImageCache, ImageCacheKey, Media::ImageBuffer>;

    Plugin::InputService* input() const;
    SceneImageRequester sceneImageRequester();

    Plugin::InputService* input_;
    Event::EventInstance event_;
    ReplaceableRequester<SceneImageRequester> requester_;
    BudgetedStore<ImageCacheKey, Media::ImageBuffer> store_{"ImageCacheSize", DefaultMegabytes, QueueBound, &sizeOf};
};

} // namespace Cache
