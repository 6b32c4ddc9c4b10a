/*
 * Copies a strip of pixels from a control's render target into a bitmap and later draws it back
 * through the root target. pushImage records the place, size and target that popImage reads again,
 * so a push has to come first.
 */
#include "media/WindowTemporaryImage.h"

#include "system/Exception.h"

#include <algorithm>

namespace Media {

void WindowTemporaryImage::pushImage(const RenderTarget::Point* controlPosition, RenderTarget* controlRender,
                                     int32_t left, int32_t stripWidth, int32_t stripHeight)
{
    static const char* place = "Media::WindowTemporaryImage::pushImage";
    // The pointers are kept, not what they point at: both objects must outlive popImage, which
    // reads the position afresh.
    position = controlPosition;
    render = controlRender;
    auto& target = render->target;
    if (!target)
        throw System::Exception::hresultError("render->target->CreateBitmap", place, Platform::Draw2D::InvalidArgument,
                                              Platform::Draw2D::resultText(Platform::Draw2D::InvalidArgument));
    // A new bitmap is made just when there is none or the size differs, so repeated pushes of one
    // cursor strip reuse it.
    if (!image.resource || stripWidth != width || stripHeight != height) {
        image.reset();
        image.set(target->createBitmap(static_cast<uint32_t>(std::max(stripWidth, 0)),
                                       static_cast<uint32_t>(std::max(stripHeight, 0))));
    }
    x = left;
    y = 0;
    width = stripWidth;
    height = stripHeight;
    // Control coordinates become target coordinates, added in 64 bits so the sum cannot overflow.
    // A control at (100, 50) with left 10, width 3 and height 40 is read from (110, 50) to (113,
    // 90).
    const int64_t sourceLeft = static_cast<int64_t>(position->x) + x;
    const int64_t sourceTop = position->y;
    const Platform::Draw2D::RectU source{
        static_cast<uint32_t>(std::max<int64_t>(sourceLeft, 0)), static_cast<uint32_t>(std::max<int64_t>(sourceTop, 0)),
        static_cast<uint32_t>(std::max<int64_t>(sourceLeft + width, 0)),
        static_cast<uint32_t>(std::max<int64_t>(sourceTop + height, 0))};
    const Platform::Draw2D::Result result = target->copyFromRenderTarget(*image.resource, 0, 0, source);
    if (result != Platform::Draw2D::Ok)
        throw System::Exception::hresultError("image->CopyFromRenderTarget", place, result,
                                              Platform::Draw2D::resultText(result));
}

void WindowTemporaryImage::popImage()
{
    // This comes first because it throws when nothing was saved, before the null position and
    // render are used.
    const auto& bitmap = image.createResource();
    const float left = static_cast<float>(position->x + x);
    const float top = static_cast<float>(position->y + y);
    RenderTarget* root = render->root;
    root->beginDraw();
    root->target->drawBitmap(*bitmap, {left, top, left + static_cast<float>(width), top + static_cast<float>(height)},
                             1.0f, Platform::Draw2D::InterpolationMode::NearestNeighbor);
    root->endDraw();
}

} // namespace Media
