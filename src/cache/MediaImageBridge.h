#pragma once

#include "effect/MediaImageSource.h"
#include "resource/ImageFileSource.h"

namespace Cache {

class ImageCache;
class VramCache;

// Publishes the image and GPU image caches to the media and mask items of
// the effect framework and to the image wipes of the drawing resources.
// Registered while it exists (one per cache service).
class MediaImageBridge : public Effect::MediaImageSource, public Resource::ImageFileSource {
public:
    MediaImageBridge(ImageCache& images, VramCache& vram);
    ~MediaImageBridge() override;
    MediaImageBridge(const MediaImageBridge&) = delete;
    MediaImageBridge& operator=(const MediaImageBridge&) = delete;

    std::shared_ptr<Media::ResourceBuffer> getImageResource(const std::wstring& path) override;
    void preloadImageFile(const std::wstring& path) override;
    std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path) override;
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::wstring& name, int track, double seconds) override;
    void preloadVideoFrame(const std::wstring& name, int track, double seconds) override;
    std::shared_ptr<Media::ImageBuffer> getSceneFrame(int32_t sceneId, double seconds) override;
    void preloadSceneFrame(int32_t sceneId, double seconds) override;
    std::unique_ptr<Media::ResourceBuffer> createFigureImage(int32_t index, const Edit::Scene* scene, uint32_t width,
                                                             uint32_t height) override;
    std::unique_ptr<Media::ResourceBuffer> findFilteredResult(uint64_t owner, const std::wstring& key) override;
    void storeFilteredResult(uint64_t owner, const std::wstring& key, const Media::ResourceBuffer& image) override;

private:
    ImageCache& images_;
    VramCache& vram_;
};

} // namespace Cache
