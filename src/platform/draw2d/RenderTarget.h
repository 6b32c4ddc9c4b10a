#pragma once

#include "platform/draw2d/Bitmap.h"
#include "platform/draw2d/Brush.h"
#include "platform/draw2d/CoverageBlender.h"
#include "platform/draw2d/Geometry.h"
#include "platform/draw2d/Result.h"
#include "platform/draw2d/StrokeStyle.h"
#include "platform/draw2d/Types.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

namespace Platform::Text {
class TextFormat;
class TextLayout;
}

namespace Platform::Draw2D {

// Draws on a picture in memory between beginDraw and endDraw. Calls made
// while not drawing do nothing and make the next endDraw report NotDrawing,
// as a failed draw is reported only when drawing ends. Used from one thread
// at a time.
class RenderTarget {
public:
    RenderTarget() = default;
    // Draws on `image`, which must outlive the drawing.
    explicit RenderTarget(QImage* image) : image_(image) {}
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Changes the picture drawn on; ignored while drawing. Null detaches.
    void setTarget(QImage* image);
    QImage* target() const { return image_; }
    uint32_t width() const { return image_ ? static_cast<uint32_t>(image_->width()) : 0; }
    uint32_t height() const { return image_ ? static_cast<uint32_t>(image_->height()) : 0; }
    QImage::Format pixelFormat() const { return image_ ? image_->format() : QImage::Format_Invalid; }
    float dpi() const { return 96.0f; }

    void beginDraw();
    Result endDraw();
    bool isDrawing() const { return painter_.isActive(); }

    void setAntialiasMode(AntialiasMode mode);
    AntialiasMode antialiasMode() const { return antialias_; }
    void setTextAntialiasMode(TextAntialiasMode mode) { textAntialias_ = mode; }
    TextAntialiasMode textAntialiasMode() const { return textAntialias_; }
    void setTransform(const Matrix3x2& matrix);

    void clear(const ColorF& color);
    void drawLine(PointF p0, PointF p1, const Brush& brush, float width = 1.0f, const StrokeStyle* style = nullptr);
    void drawRectangle(const RectF& rect, const Brush& brush, float width = 1.0f, const StrokeStyle* style = nullptr);
    void fillRectangle(const RectF& rect, const Brush& brush);
    void drawGeometry(const Geometry& geometry, const Brush& brush, float width = 1.0f,
                      const StrokeStyle* style = nullptr);
    void fillGeometry(const Geometry& geometry, const Brush& brush);
    // `source` null means the whole bitmap.
    void drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity, InterpolationMode mode,
                    const RectF* source = nullptr);
    // A picture in straight or premultiplied layout, scaled into `destination`
    // (colour glyph images).
    void drawImage(const QImage& image, const RectF& destination, InterpolationMode mode);
    // Lays the text out in `layoutRect` with the format and draws it, clipped
    // to the rectangle when `clip` is set.
    void drawText(const std::wstring& text, const std::shared_ptr<const Text::TextFormat>& format,
                  const RectF& layoutRect, const Brush& brush, bool clip);
    void drawTextLayout(PointF origin, const Text::TextLayout& layout, const Brush& brush);

    // Clips further drawing to the rectangle (seen through the current
    // transform) until the matching pop. Aliased clips keep whole pixels
    // whose centres lie inside.
    void pushAxisAlignedClip(const RectF& rect, AntialiasMode mode);
    void popAxisAlignedClip();
    int clipDepth() const { return clipDepth_; }

    // A bitmap of the target's format and resolution, uninitialised pixels.
    std::shared_ptr<Bitmap> createBitmap(uint32_t width, uint32_t height) const;
    // Copies a rectangle of the target into the bitmap at `destination`;
    // the rectangle is cut to both pictures.
    Result copyFromRenderTarget(Bitmap& bitmap, uint32_t destinationX, uint32_t destinationY, const RectU& source) const;

private:
    bool ready();
    void strokePath(const QPainterPath& path, const Brush& brush, float width, const StrokeStyle* style);
    // Every fill of a shape goes here; `offset` moves it.
    void fillPath(const QPainterPath& path, const Brush& brush, QPointF offset = {});
    void fillShifted(const Geometry& geometry, const Brush& brush,
                     const QPainterPath& (*shape)(const Geometry&, float, const StrokeStyle*), float width,
                     const StrokeStyle* style);

    QImage* image_ = nullptr;
    QPainter painter_;
    AntialiasMode antialias_ = AntialiasMode::PerPrimitive;
    TextAntialiasMode textAntialias_ = TextAntialiasMode::Default;
    int clipDepth_ = 0;
    std::vector<DeviceClip> clips_;
    CoverageBlender blender_;
    Result pending_ = Ok;
};

} // namespace Platform::Draw2D
