#pragma once

#include "render/PlaybackLevelMeter.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "window/WindowControl.h"

namespace Component {

// The narrow column beside the preview that shows, for the left and right
// channel, the peak (lit segments in green, yellow and red zones), the held
// peak and the RMS of the sound of the frame on show. The preview hands it
// one record at a time. Main thread only.
class LevelMeterControl : public Window::WindowControlRenderTarget,
                          protected Render::MoviePlayerInstance,
                          public Resource::FontResource {
public:
    static constexpr float Floor = Render::LevelRecord::floor;

    LevelMeterControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;
    void procMouseEnter() override { procPaint(); }
    void procMouseLeave() override { procPaint(); }

    // Every value back to the floor.
    void reset();
    // The position (pixels from the bottom) of a level on a meter of length
    // `length`; levels outside -60 .. 0 are held at the ends.
    static int32_t levelPosition(int32_t length, float decibel);

    Render::LevelRecord level;
    int32_t meterLength = 1;
    int32_t barWidth = 1;
    int32_t rightBarX = 0;
    int32_t markHeight = 3;
    int32_t yellowPosition = 0;
    int32_t redPosition = 0;

private:
    void drawBar(int32_t x, const float* values);
};

} // namespace Component
