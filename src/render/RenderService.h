#pragma once

#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "system/Singleton.h"

namespace Render {

// The two render workers (the player joins them). Made right after the edit
// service through System::Singleton<Render::RenderService> and gone before
// it; the video worker starts first and stops last.
class RenderService {
public:
    RenderVideoWorker video;
    RenderAudioWorker audio;
};

// Mix-in of the panels, menus and effects that ask for renders: the
// service, taken when the object is made.
class RenderInstance {
protected:
    RenderService* render = System::Singleton<RenderService>::instance();
};

} // namespace Render
