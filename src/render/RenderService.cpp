#include "render/RenderService.h"

#include "system/Log.h"

#include <exception>

namespace Render {

void RenderService::stop()
{
    try {
        player.stop(false);
    } catch (const std::exception& e) {
        // The threads stop all the same.
        System::Log::warn("Render::RenderService::stop", "%s", e.what());
    }
    video.stop();
    audio.stop();
}

} // namespace Render
