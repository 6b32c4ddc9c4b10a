#pragma once

#include "media/Direct2DInstance.h"
#include "media/RenderTargetSurface.h"

#include "platform/draw2d/RenderTarget.h"

#include <QImage>

#include <memory>

namespace Media {

class ResourceBuffer;

// Drawing into one GPU image, for one drawing call on any thread. The pass
// paints a cleared picture of the image's size and format under the drawing
// lock and hands it to the image when it ends.
class RenderTargetDirect3D : public Direct2DInstance {
public:
    // Throws (as "buffer.As") when the surface cannot be drawn on: no size,
    // or a pixel format drawing does not support.
    explicit RenderTargetDirect3D(RenderTargetSurface surface);
    // Drawing into the GPU image (through its surface).
    explicit RenderTargetDirect3D(ResourceBuffer& buffer);
    ~RenderTargetDirect3D();
    RenderTargetDirect3D(const RenderTargetDirect3D&) = delete;
    RenderTargetDirect3D& operator=(const RenderTargetDirect3D&) = delete;

    // One drawing pass: takes the drawing lock and opens the picture; end()
    // closes it, hands the pixels to the image and leaves the lock. When the
    // drawing throws, the destructor closes and leaves without handing over.
    class DrawPass {
    public:
        explicit DrawPass(RenderTargetDirect3D& target);
        ~DrawPass();
        DrawPass(const DrawPass&) = delete;
        DrawPass& operator=(const DrawPass&) = delete;

        void end();

    private:
        RenderTargetDirect3D* target_;
        bool open_ = true;
    };

    // The drawing context while a pass is open.
    Platform::Draw2D::RenderTarget& context() { return context_; }

    // Draws a geometry moved by (dx, dy): the outline first (with a stroke
    // brush and a width above 0), then the fill over it.
    void drawGeometry(const std::shared_ptr<const Platform::Draw2D::Geometry>& geometry,
                      const Platform::Draw2D::Brush* fill, float dx, float dy, const Platform::Draw2D::Brush* stroke,
                      float width, const Platform::Draw2D::StrokeStyle* style);

    // Ends the pass; hands the pixels over when `upload` is set.
    void endDraw(bool upload);

    const QImage& picture() const { return picture_; }

private:
    RenderTargetSurface surface_;
    QImage picture_;
    Platform::Draw2D::RenderTarget context_;
};

} // namespace Media
