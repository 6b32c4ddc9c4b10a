#pragma once

#include "media/ComResource.h"
#include "media/RenderTarget.h"

#include "platform/draw2d/Bitmap.h"

#include <cstdint>

namespace Media {

// A strip of a control's pixels saved and painted back, so that a panel can
// move a thin cursor line without repainting itself. Main thread only.
class WindowTemporaryImage {
public:
    // Saves the strip x .. x + width, 0 .. height of the control placed at
    // `position` in its window, drawing through `render`. The bitmap is kept
    // while the size stays the same.
    void pushImage(const RenderTarget::Point* position, RenderTarget* render, int32_t x, int32_t width,
                   int32_t height);
    // Paints the saved strip back where it was taken; throws "resource
    // generator not set." when nothing was saved.
    void popImage();

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    const RenderTarget::Point* position = nullptr;
    RenderTarget* render = nullptr;
    ComResource<Platform::Draw2D::Bitmap> image;
};

} // namespace Media
