/*
 * Answers the image requests of effects and image wipes by handing them to the two caches. Decoded
 * CPU images and video or scene frames come from the image cache; GPU images, filtered results and
 * image preloads go to the GPU image cache. The constructor makes the object the current source of
 * both interfaces and the destructor withdraws it. It holds only references, so both caches must
 * outlive it.
 */
#include "cache/MediaImageBridge.h"
#include "edit/Scene.h"

#include "cache/ImageCache.h"
#include "cache/VramCache.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "system/Singleton.h"

namespace Cache {

MediaImageBridge::MediaImageBridge(ImageCache& images, VramCache& vram) : images_(images), vram_(vram)
{
    Effect::MediaImageSource::setCurrent(this);
    Resource::ImageFileSource::setCurrent(this);
}

MediaImageBridge::~MediaImageBridge()
{
    // Withdrawn only while still current, so that a bridge registered later stays in place when an
    // earlier one goes.
    if (Effect::MediaImageSource::current() == this)
        Effect::MediaImageSource::setCurrent(nullptr);
    if (Resource::ImageFileSource::current() == this)
        Resource::ImageFileSource::setCurrent(nullptr);
}

std::shared_ptr<Media::ResourceBuffer> MediaImageBridge::getImageResource(const std::wstring& path)
{
    return vram_.getImageResource(path);
}

std::unique_ptr<Media::ResourceBuffer> MediaImageBridge::findFilteredResult(uint64_t owner, const std::wstring& key)
{
    return vram_.findFilteredResult(owner, key);
}

void MediaImageBridge::storeFilteredResult(uint64_t owner, const std::wstring& key, const Media::ResourceBuffer& image)
{
    vram_.storeFilteredResult(owner, key, image);
}

// Asked of the GPU cache rather than the image cache, because it can skip the decoding when the
// image is already uploaded.
void MediaImageBridge::preloadImageFile(const std::wstring& path) { vram_.preloadImageFile(path); }

std::shared_ptr<Media::ImageBuffer> MediaImageBridge::getImageFile(const std::wstring& path)
{
    return images_.getImageFile(path);
}

std::shared_ptr<Media::ImageBuffer> MediaImageBridge::getVideoFrame(const std::wstring& name, int track,
                                                                    double seconds)
{
    return images_.getVideoFrame(name, track, seconds);
}

void MediaImageBridge::preloadVideoFrame(const std::wstring& name, int track, double seconds)
{
    images_.preloadVideoFrame(name, track, seconds);
}

std::shared_ptr<Media::ImageBuffer> MediaImageBridge::getSceneFrame(int32_t sceneId, double seconds)
{
    // Scene frames take the same way as video frames, told apart by the scene's cache name; the
    // track is 0.
    return images_.getVideoFrame(makeSceneCacheName(sceneId), 0, seconds);
}

void MediaImageBridge::preloadSceneFrame(int32_t sceneId, double seconds)
{
    images_.preloadVideoFrame(makeSceneCacheName(sceneId), 0, seconds);
}

std::unique_ptr<Media::ResourceBuffer> MediaImageBridge::createFigureImage(int32_t index, const Edit::Scene* scene,
                                                                           uint32_t width, uint32_t height)
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    if (!resources)
        return nullptr;
    const Media::ColorRGBA white{1.0f, 1.0f, 1.0f, 1.0f};
    // Without a scene the default size is only a placeholder: the call below then passes null
    // instead of its address.
    const Resource::SceneSize size = scene ? Resource::SceneSize{scene->width, scene->height} : Resource::SceneSize{};
    return resources->figures.createFigureImage(index, scene ? &size : nullptr, width, height, white,
                                                Resource::FigureList::FillLineWidth, false);
}

} // namespace Cache
