#pragma once

#include "edit/CommandLinks.h"

namespace Edit {
class EditService;
}
namespace Plugin {
class InputService;
}
namespace Render {
class RenderService;
}

namespace Cache {

class CacheService;

// Binds the cache and input services to what reaches them from below: the
// edit service's command links (clearing the caches, scene changes, media
// facts of files), the video render worker's frame start (the GPU image
// cache's per-frame budget) and the waveform builder's idle check (no
// playback). Made at start-up once the render service exists, and gone
// before it; every binding is removed again by the destructor. Main thread.
class ServiceBindings : public Edit::CacheLink, public Edit::InputFileLink {
public:
    ServiceBindings(CacheService& cache, Plugin::InputService* input, Edit::EditService* edit,
                    Render::RenderService* render);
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
};

} // namespace Cache
