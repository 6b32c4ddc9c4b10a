#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Scene;
}
namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Effect {

// The media caches as the media and mask items reach them: decoded images
// and video frames, the GPU images made from them, and the figures of the
// figure list. The cache service is built after the effect library; it
// registers itself here when it is made and clears the registration before
// it goes. Without one every fetch is empty. Called from the render workers.
class MediaImageSource {
public:
    virtual ~MediaImageSource() = default;

    // The shared GPU image of an image file (not to be modified); null when
    // it cannot be read.
    virtual std::shared_ptr<Media::ResourceBuffer> getImageResource(const std::wstring& path) = 0;
    virtual void preloadImageFile(const std::wstring& path) = 0;
    // The decoded image of a file; null when it cannot be read.
    virtual std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path) = 0;
    // The frame of the file's track shown at `seconds`; null when there is
    // none.
    virtual std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::wstring& path, int track,
                                                              double seconds) = 0;
    virtual void preloadVideoFrame(const std::wstring& path, int track, double seconds) = 0;
    // The frame of the scene shown at `seconds`, once the render worker has
    // rendered it (asked for by the preload); null otherwise. Never waits.
    virtual std::shared_ptr<Media::ImageBuffer> getSceneFrame(int32_t sceneId, double seconds) = 0;
    virtual void preloadSceneFrame(int32_t sceneId, double seconds) = 0;
    // Figure `index` of the figure list drawn for the scene in opaque white,
    // filled; null for an index outside the list.
    virtual std::unique_ptr<Media::ResourceBuffer> createFigureImage(int32_t index, const Edit::Scene* scene,
                                                                     uint32_t width, uint32_t height) = 0;

    // The last filtered image of an object whose input and filters are
    // pure (see EffectBase::appendResultKey), kept per `owner` (the instance
    // id of the object's input effect) while its key stays the same: the
    // image shared (not to be modified), or null. `store` keeps the image
    // only once the same key was offered twice in a row, so a chain whose
    // values change every frame holds no image at all.
    virtual std::unique_ptr<Media::ResourceBuffer> findFilteredResult(uint64_t owner, const std::wstring& key);
    virtual void storeFilteredResult(uint64_t owner, const std::wstring& key, const Media::ResourceBuffer& image);

    // The registered source, or null.
    static MediaImageSource* current();
    static void setCurrent(MediaImageSource* source);
};

} // namespace Effect
