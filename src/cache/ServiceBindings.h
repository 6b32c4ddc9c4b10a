#pragma once

#include "edit/CommandLinks.h"
#include "event/EventInstance.h"

namespace Edit {
class EditService;
}
namespace Plugin {
class InputService;
class OutputService;
} // namespace Plugin
namespace Render {
class RenderService;
}

namespace Cache {

class CacheService;

// Binds the cache and input services to what reaches them from below: the
// edit service's command links (clearing the caches, scene changes, media
// facts of files), the video render worker's frame start (the GPU image
// cache's per-frame budget), the waveform builder's idle check (no
// playback, no export) and the start and end of exports (the image cache held small
// meanwhile), and the project loads (media problems are told anew for each
// project). Made at start-up once the render service exists, and gone
// before it; every binding is removed again by the destructor. Main thread.
class ServiceBindings : public Edit::CacheLink, public Edit::InputFileLink {
public:
    // An export reads each decoded video frame once, in order: the image
    // cache holds at most this many megabytes while one runs (the still
    // images an export shows and the frames decoded ahead fit), so that a
    // long export keeps its memory flat instead of filling the budget with
    // frames it will not show again.
    static constexpr int ExportImageCacheMegabytes = 64;

    ServiceBindings(CacheService& cache, Plugin::InputService* input, Edit::EditService* edit,
                    Render::RenderService* render, Plugin::OutputService* output = nullptr);
    ~ServiceBindings() override;
    ServiceBindings(const ServiceBindings&) = delete;
    ServiceBindings& operator=(const ServiceBindings&) = delete;

    void waitAllTasks() override;
    void clearMediaCaches() override;
    void advanceMediaGeneration() override;
    void leaveScene() override;

    void closeAllFiles() override;
    bool getMediaFile(const std::wstring& path, Edit::MediaFileInfo& info) override;

private:
    CacheService& cache_;
    Plugin::InputService* input_;
    Edit::EditService* edit_;
    Render::RenderService* render_;
    Plugin::OutputService* output_;
    // The owner of the project-load listener.
    Event::EventInstance projectListener_;
};

} // namespace Cache
