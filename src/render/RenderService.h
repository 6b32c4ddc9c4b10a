#pragma once

#include "render/MoviePlayer.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "system/Singleton.h"

namespace Render {

// The two render workers and the movie player. Made right after the edit
// service through System::Singleton<Render::RenderService> and gone before
// it; the video worker starts first and stops last, the player is made
// after both workers and goes before them.
class RenderService {
public:
    RenderVideoWorker video;
    RenderAudioWorker audio;
    MoviePlayer player{video, audio};

    // The program's close: the four threads are asked to stop at once, so
    // that a long frame ends (at its next filter) while the close writes
    // its files.
    void requestStop()
    {
        video.requestStop();
        audio.requestStop();
    }
    // The program's close, before any panel goes: the player stops, then
    // the video and the audio threads (the destructor does it again, for
    // nothing).
    void stop();
};

// Mix-in of the panels, menus and effects that ask for renders: the
// service, taken when the object is made.
class RenderInstance {
protected:
    RenderService* render = System::Singleton<RenderService>::instance();
};

// Mix-in of the panels and menus that drive or show playback: the player,
// taken when the object is made (null without the render service).
class MoviePlayerInstance {
protected:
    MoviePlayer* moviePlayer = System::Singleton<RenderService>::instance()
                                   ? &System::Singleton<RenderService>::instance()->player
                                   : nullptr;
};

} // namespace Render
