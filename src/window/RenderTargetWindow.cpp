/*
 * Ties a drawing target to a canvas's surface: finished drawing is presented through a callback,
 * and the target, pixel size and rectangle follow the surface when it is resized.
 */
#include "window/RenderTargetWindow.h"

#include "window/WindowCanvas.h"

namespace Window {

RenderTargetWindow::RenderTargetWindow() : styleBrushes(this), styleBitmaps(this)
{
    drawFinished = [this] {
        if (window) {
            window->validate();
            window->present();
        }
    };
}

RenderTargetWindow::~RenderTargetWindow()
{
    // The callback captures this, so it is dropped before the members it uses are destroyed.
    drawFinished = nullptr;
}

void RenderTargetWindow::createRenderTarget(WindowHandle canvas)
{
    window = canvas;
    canvas->resizeSurface(canvas->width(), canvas->height());
    target = std::make_shared<Platform::Draw2D::RenderTarget>(&canvas->surface());
    pixelWidth = canvas->surface().width();
    pixelHeight = canvas->surface().height();
    rectangle = {0, 0, pixelWidth, pixelHeight};
}

void RenderTargetWindow::resizeTarget(int32_t width, int32_t height)
{
    // Does nothing before createRenderTarget has set the window, and an unchanged size keeps the
    // existing picture.
    if (!window || (width == pixelWidth && height == pixelHeight))
        return;
    pixelWidth = width;
    pixelHeight = height;
    window->resizeSurface(width, height);
    // The picture was replaced; the drawing target follows it.
    if (target)
        target->setTarget(&window->surface());
    rectangle = {0, 0, pixelWidth, pixelHeight};
}

} // namespace Window
