#include "component/VolulmeButtonControl.h"

#include "window/MouseCursor.h"
#include "window/ToolTips.h"
#include "window/WindowCanvas.h"

namespace Component {

void VolulmeButtonControl::procLButtonDown(int32_t x, int32_t y)
{
    startDrag(x, y, &Window::MouseCursor::program143);
    procPaint();
    showValue();
    startValue = getValue();
}

void VolulmeButtonControl::procMouseDrag(int32_t, int32_t dy)
{
    // Up is more; the division truncates toward zero (3 pixels: 1 step).
    setValue(startValue, -dy / 2);
    showValue();
}

void VolulmeButtonControl::procPressEnd()
{
    Window::ToolTips::hide();
    procPaint();
}

void VolulmeButtonControl::showValue()
{
    // Beside the control, up while the drag goes on.
    showToolTip(getValueText());
}

} // namespace Component
