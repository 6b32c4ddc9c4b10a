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
    if (!hostWindow)
        return;
    QPoint at = hostWindow->mapToGlobal(QPoint(controlRect.x + controlRect.width, controlRect.y));
    Window::ToolTips::show(at, getValueText(), 0);
}

} // namespace Component
