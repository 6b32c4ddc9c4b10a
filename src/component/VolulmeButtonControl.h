#pragma once

#include "control/ButtonControl.h"
#include "render/RenderService.h"

#include <string>

namespace Component {

// What a drag-value button asks of its panel: the value, its text, and
// setting it from the value at the drag's start and a delta.
class SliderButtonControl {
public:
    virtual ~SliderButtonControl() = default;
    virtual int32_t getValue() = 0;
    virtual std::wstring getValueText() = 0;
    virtual void setValue(int32_t startValue, int32_t delta) = 0;
};

// A bitmap button whose value the user changes by dragging up (more) or
// down (less), one step per two pixels, with the value shown beside it.
class VolulmeButtonControl : public SliderButtonControl,
                             public Control::BitmapButtonControl,
                             protected Render::MoviePlayerInstance {
public:
    using BitmapButtonControl::BitmapButtonControl;

    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procPressEnd() override;

    int32_t startValue = 0;

private:
    void showValue();
};

} // namespace Component
