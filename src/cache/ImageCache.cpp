#include "cache/ImageCache.h"

#include "cache/InputFileLoader.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "plugin/InputFile.h"
#include "plugin/InputService.h"
#include "render/RenderService.h"
#include "system/Singleton.h"

#include <cmath>

namespace Cache {

ImageCache::ImageCache(Plugin::InputService* input) : input_(input) {}

ImageCache::~ImageCache() = default;

Plugin::InputService* ImageCache::input() const { return inputServiceOr(input_); }

uint64_t ImageCache::sizeOf(const Media::ImageBuffer& image) { return uint64_t(image.pitch) * image.height; }

std::shared_ptr<Edit::Scene> ImageCache::findScene(const std::wstring& name)
{
    const int id = parseSceneCacheName(name);
    if (id == 0)
        return nullptr;
    auto* edit = Edit::EditService::instance();
    return edit ? edit->project.findScene(id) : nullptr;
}

int ImageCache::sceneFrameAt(const Edit::Scene& scene, double seconds)
{
    const double frame = std::round(double(scene.videoRate) * seconds / double(scene.videoScale));
    // Written so that a zero scale or a time that is not a number lands on
    // frame 0 or the last frame rather than on an undefined conversion.
    const int last = scene.lastFrame > 0 ? scene.lastFrame : 0;
    if (frame > double(last))
        return last;
    if (!(frame >= 0))
        return 0;
    return static_cast<int>(frame);
}

ImageCache::Store::Loader ImageCache::makeFrameLoader(const ImageCacheKey& key)
{
    return inputFileLoader(store_, input_, key, Plugin::InputService::TypeVideo,
                           [](Plugin::InputFile& file, int32_t frame) { return file.readVideo(frame); });
}

ImageCache::SceneFrameStore ImageCache::makeSceneFrameStore(const ImageCacheKey& key)
{
    return [this, key](ImagePtr image) { store_.putOrAbandon(key, image); };
}

void ImageCache::setSceneImageRequester(SceneImageRequester requester) { requester_.set(std::move(requester)); }

ImageCache::SceneImageRequester ImageCache::sceneImageRequester()
{
    return requester_.get([]() -> SceneImageRequester {
        auto* render = System::Singleton<Render::RenderService>::instance();
        if (!render)
            return {};
        return [render](const std::shared_ptr<Edit::Scene>& scene, int frame, SceneFrameStore store) {
            render->video.requestSceneImage(*scene, frame, std::move(store));
        };
    });
}

ImageCache::ImagePtr ImageCache::getImageFile(const std::wstring& path)
{
    ImageCacheKey key{path, 0};
    return store_.store().load(key, makeFrameLoader(key));
}

void ImageCache::preloadImageFile(const std::wstring& path)
{
    ImageCacheKey key{path, 0};
    store_.store().preload(key, makeFrameLoader(key));
}

ImageCache::ImagePtr ImageCache::getVideoFrame(const std::wstring& name, int track, double seconds)
{
    const std::wstring trackName = Plugin::InputService::MakeMultiTrackFileName(name, static_cast<uint32_t>(track));
    if (isSceneCacheName(trackName)) {
        auto scene = findScene(trackName);
        if (!scene)
            return nullptr;
        // Scene frames are rendered by a task queued ahead of this read on
        // the object thread: what is there is taken, nothing is waited for
        // and nothing is registered.
        return store_.store().peek(ImageCacheKey{trackName, sceneFrameAt(*scene, seconds)});
    }
    auto* service = input();
    if (!service)
        return nullptr;
    auto file = service->getInputFile(trackName, Plugin::InputService::TypeVideo);
    if (!file)
        return nullptr;
    ImageCacheKey key{trackName, file->timeToFrame(seconds)};
    return store_.store().load(key, makeFrameLoader(key));
}

void ImageCache::preloadVideoFrame(const std::wstring& name, int track, double seconds)
{
    const std::wstring trackName = Plugin::InputService::MakeMultiTrackFileName(name, static_cast<uint32_t>(track));
    if (isSceneCacheName(trackName)) {
        auto scene = findScene(trackName);
        if (!scene)
            return;
        ImageCacheKey key{trackName, sceneFrameAt(*scene, seconds)};
        // Asked for once: a frame cached or already being rendered needs
        // nothing, and is never waited for here.
        if (!store_.store().reserve(key))
            return;
        SceneImageRequester requester = sceneImageRequester();
        if (!requester) {
            // Nothing can render the frame: the registered key is released
            // so that no later caller waits on it.
            store_.store().abandon(key);
            return;
        }
        try {
            requester(scene, key.index, makeSceneFrameStore(key));
        } catch (...) {
            store_.store().abandon(key);
            throw;
        }
        return;
    }
    auto* service = input();
    if (!service)
        return;
    auto file = service->getInputFile(trackName, Plugin::InputService::TypeVideo);
    if (!file)
        return;
    ImageCacheKey key{trackName, file->timeToFrame(seconds)};
    store_.store().preload(key, makeFrameLoader(key));
}

void ImageCache::capLimit(int megabytes)
{
    const int budget = store_.megabytes();
    store_.store().setLimit(megabytes > 0 && budget > 0 && megabytes < budget ? megabytes : budget);
}

} // namespace Cache
