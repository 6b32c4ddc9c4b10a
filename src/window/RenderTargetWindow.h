#pragma once

#include "media/RenderTarget.h"
#include "window/StyleBrushList.h"
#include "window/WindowMessage.h"

namespace Window {

// The drawing target of one top-level window (the main window or a floating
// one) with that window's own style brushes and bitmaps. Drawing goes into
// the canvas's picture; when the last drawing level closes the picture is
// marked complete and shown. Main thread only.
class RenderTargetWindow : public Media::RenderTarget {
public:
    RenderTargetWindow();
    ~RenderTargetWindow();

    // Draws into the window's canvas from now on.
    void createRenderTarget(WindowHandle window);
    // The client size changed: a picture of the new size.
    void resizeTarget(int32_t width, int32_t height);

    WindowHandle window = nullptr;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    StyleBrushList styleBrushes;
    StyleBitmapList styleBitmaps;
};

} // namespace Window
