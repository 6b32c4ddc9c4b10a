#pragma once

#include "component/VolulmeButtonControl.h"
#include "control/ButtonControl.h"
#include "control/TextControl.h"
#include "control/TrackBarControl.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <string>

namespace Component {

class PreviewControl;

// The time of the current frame (the playing frame during playback).
class TimeCounterControl : public Window::WindowControlRenderTarget,
                           public Resource::FontResource,
                           protected Edit::EditInstance,
                           protected Render::MoviePlayerInstance {
public:
    using WindowControlRenderTarget::WindowControlRenderTarget;

    void procPaint() override;

    // "-hh:mm:ss.cc" for a time in seconds (the sign only when negative).
    static std::wstring formatTime(double seconds);
    // The width the counter needs for its longest usual text.
    static int32_t textWidth();
};

// The volume of playback, 0 .. 100, set by dragging or from its menu.
class PlayerVolumeButton : public VolulmeButtonControl {
public:
    PlayerVolumeButton(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h);

    int32_t getValue() override;
    std::wstring getValueText() override;
    void setValue(int32_t startValue, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;

    void setVolume(int32_t value);
};

// The display zoom: a left drag up or down zooms in or out by 1 % per two
// pixels (10 .. 4000), a right drag scrolls the view, the menu lists the
// zoom steps.
class ZoomButtonControl : public Control::BitmapButtonControl {
public:
    static constexpr int32_t MinimumZoom = 10;
    static constexpr int32_t MaximumZoom = 4000;

    ZoomButtonControl(PreviewControl& view, Window::WindowControl* parent, int32_t x, int32_t y, int32_t w,
                      int32_t h);

    void procLButtonDown(int32_t x, int32_t y) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procPressEnd() override;
    void procContextMenu(int32_t x, int32_t y) override;

    // The zoom a drag of dy pixels gives from the zoom at its start.
    static int32_t dragZoom(int32_t startZoom, int32_t dy);

    PreviewControl& view;
    bool scrollDrag = false;
    int32_t startZoom = 0;
    int32_t startScrollX = 0, startScrollY = 0;

private:
    void showZoom();
};

// The strip under the preview: time counter, a seek bar over the scene,
// play or pause, stop, frame and section steps, range start and end, volume
// and zoom. Main thread only.
class PlayerNavigateControl : public Window::WindowControlRenderTarget,
                              protected Edit::EditInstance,
                              public Event::EventInstance,
                              protected Render::MoviePlayerInstance {
public:
    PlayerNavigateControl(PreviewControl& view, Window::WindowControlContainer* container, int32_t height);
    ~PlayerNavigateControl() override;

    void procPaint() override;
    void procContextMenu(int32_t x, int32_t y) override;

    void updatePosition();
    void updateButtons();
    void updatePlayButton(bool playing);
    // The frame-range selection edits at the current frame, and clearing it.
    void setRangeStart();
    void setRangeEnd();
    void clearRange();

    int32_t barHeight;
    Control::LayoutControl inner;
    TimeCounterControl counter;
    Control::TrackBarControl trackBar;
    Control::LayoutControl buttonStrip;
    Control::IconButtonControl playButton;
    Control::IconButtonControl stopButton;
    Control::RepeatClickButtonControl previousFrameButton;
    Control::RepeatClickButtonControl nextFrameButton;
    Control::IconButtonControl previousSectionButton;
    Control::IconButtonControl nextSectionButton;
    Control::IconButtonControl rangeStartButton;
    Control::IconButtonControl rangeEndButton;
    Control::LayoutControl volumeStrip;
    PlayerVolumeButton volumeButton;
    ZoomButtonControl zoomButton;

private:
    void setSelection(int32_t start, int32_t end);
    void stepFrame(int32_t step);
};

} // namespace Component
