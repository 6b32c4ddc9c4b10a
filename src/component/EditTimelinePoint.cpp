/*
 * Converts a screen point into a layer and frame of the timeline and tells whether it lies on the
 * visible object area; the mouse variant feeds the current pointer position through the same
 * conversion.
 */
#include "component/EditTimelinePoint.h"

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "window/WindowCanvas.h"

#include <QCursor>

#include <algorithm>

namespace Component {

bool EditTimelinePoint::screenPointToLayerFrame(int32_t x, int32_t y, int32_t& layer, int32_t& frame)
{
    EditComponent* panel = EditComponent::instance();
    if (!panel || panel->isHidden() || !panel->objectArea || !panel->hostWindow)
        return false;
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return false;
    const EditLayerObjectControl& area = *panel->objectArea;
    const QPoint client = panel->hostWindow->mapFromGlobal(QPoint(x, y));
    const int32_t ax = client.x() - area.controlRect.x;
    const int32_t ay = client.y() - area.controlRect.y;
    // Both results are written, raised to 0 if negative, even when the point turns out to lie
    // outside. The early returns above leave them untouched.
    layer = std::max(0, area.layerAt(ay));
    frame = std::max(0, area.frameAt(ax));
    // Right and bottom edges are exclusive: x 10 with width 100 accepts 10 to 109.
    const Window::Rect& shown = area.visibleRect;
    return client.x() >= shown.x && client.x() < shown.x + shown.width && client.y() >= shown.y &&
           client.y() < shown.y + shown.height;
}

bool EditTimelinePoint::mousePositionLayerFrame(int32_t& layer, int32_t& frame)
{
    const QPoint pointer = QCursor::pos();
    return screenPointToLayerFrame(pointer.x(), pointer.y(), layer, frame);
}

} // namespace Component
