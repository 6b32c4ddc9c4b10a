#include "component/PreviewVideoControl.h"

#include "component/PreviewControl.h"
#include "platform/draw2d/Bitmap.h"
#include "platform/draw2d/RenderTarget.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

namespace Component {

namespace {

// From this zoom up the frame's pixels are shown sharp.
constexpr int32_t SharpZoom = 100;

} // namespace

PreviewVideoControl::PreviewVideoControl(PreviewControl& view, Window::WindowControl* parent, int32_t x, int32_t y,
                                         int32_t w, int32_t h)
    : AnchorControl(parent, x, y, w, h), view(view)
{
    contextMenu = true;
    // Right drags reach the handles that take them (a camera's orbit
    // handle); a right click without a drag still opens the context menu.
    rightButton = true;
    wheel = true;
    drop = true;
}

void PreviewVideoControl::procPaint()
{
    // The image rectangle may switch the scroll bars and so resize this
    // control: it comes before the drawing level is opened.
    const PreviewControl::ImageRect r = view.getImageRect();
    if (!canPaint())
        return;
    ControlScope scope(*this);
    // The outside-display colour is translucent: it goes over the panel's
    // background, never over what the area showed before a relayout.
    fillRectangle(0, 0, float(controlRect.width), float(controlRect.height),
                  (*styleBrushes)[Window::StyleBrush::Background]);
    fillRectangle(0, 0, float(controlRect.width), float(controlRect.height),
                  (*styleBrushes)[Window::StyleBrush::OutsideDisplay]);
    if (view.bitmap && view.bitmap->width() > 0 && view.bitmap->height() > 0) {
        const auto mode = view.zoom >= SharpZoom ? Platform::Draw2D::InterpolationMode::NearestNeighbor
                                                 : Platform::Draw2D::InterpolationMode::Linear;
        target->drawBitmap(*view.bitmap,
                           {r.left + float(origin.x), r.top + float(origin.y), r.right + float(origin.x),
                            r.bottom + float(origin.y)},
                           1.0f, mode);
        if (r.left != viewLeft || r.top != viewTop || r.right != viewRight || r.bottom != viewBottom) {
            viewLeft = r.left;
            viewTop = r.top;
            viewRight = r.right;
            viewBottom = r.bottom;
            layoutAnchors();
        }
    }
    drawAnchors();
}

void PreviewVideoControl::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    if (wheelCallback)
        wheelCallback(delta);
}

void PreviewVideoControl::procContextMenu(int32_t x, int32_t y)
{
    if (contextMenuCallback)
        contextMenuCallback(x, y);
}

bool PreviewVideoControl::procDragOver(int32_t x, int32_t y, Window::DropRecord* record)
{
    return dragOverCallback && dragOverCallback(x, y, record);
}

bool PreviewVideoControl::procDrop(int32_t x, int32_t y, Window::DropRecord* record)
{
    return dropCallback && dropCallback(x, y, record);
}

void PreviewVideoControl::procDragLeave()
{
    Window::ToolTips::hide();
}

} // namespace Component
