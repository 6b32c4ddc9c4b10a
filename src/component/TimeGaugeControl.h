#pragma once

#include "edit/EditService.h"
#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform::Text {
class TextFormat;
}

namespace Component {

class EditComponent;
class EditLayerObjectControl;

// The time ruler above the timeline's object area: labels and ticks of the
// visible frames, the frame-range selection and the current frame. Presses
// and wheel turns go on to the object area; its menu clears the range
// selection and offers the timeline's options. Main thread only.
class TimeGaugeControl : public Window::WindowControlRenderTarget,
                         public Edit::EditInstance,
                         public Resource::FontResource {
public:
    TimeGaugeControl(Window::WindowControlContainer* container, EditComponent& panel, int32_t x, int32_t y, int32_t w,
                     int32_t h);

    void procPaint() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;

    // "hh:mm:ss.ff" of the start of a frame at rate / scale frames a second.
    static std::wstring frameLabel(int64_t frame, int32_t rate, int32_t scale);
    // The frames between small ticks at a zoom: the largest count within n
    // pixels, at least one.
    static int32_t minorStep(int32_t zoom, double displayScale);
    void clearFrameSelection();

    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    EditComponent& panel;
    EditLayerObjectControl* objectArea = nullptr;

private:
    // Makes the object area the pressed control and moves the point into it.
    bool handOver(int32_t& x, int32_t& y);
};

} // namespace Component
