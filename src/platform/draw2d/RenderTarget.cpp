/*
 * Paints shapes, pictures and text onto a QImage through one QPainter that is active from
 * beginDraw to endDraw. Drawing calls pass ready() first, which records an error in pending_ for
 * endDraw to return if the painter is not active. Lines, rectangles and geometries become paths
 * that end in fillPath, where solid colours on a 64-bit premultiplied image go to the coverage
 * blender and the rest to the painter. The blender is handed the clips as a list, so clips_,
 * clipDepth_ and the painter's saved states must change together.
 */
#include "platform/draw2d/RenderTarget.h"

#include "platform/text/TextLayout.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Platform::Draw2D {
namespace {

QRectF toQRect(const RectF& rect)
{
    return QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom));
}

bool usableWidth(float width)
{
    // A pen of width 0 would be Qt's one-pixel cosmetic pen.
    return width > 0 && std::isfinite(width);
}

} // namespace

RenderTarget::~RenderTarget()
{
    if (painter_.isActive())
        painter_.end();
}

void RenderTarget::setTarget(QImage* image)
{
    if (!painter_.isActive())
        image_ = image;
}

void RenderTarget::beginDraw()
{
    if (painter_.isActive())
        return;
    pending_ = Ok;
    clipDepth_ = 0;
    clips_.clear();
    // A failed start leaves its code in pending_ and the painter inactive, so later drawing calls
    // are ignored and endDraw returns the cause: NotDrawing without an image, PaintFailed for a
    // null image or one the painter cannot open.
    if (image_ == nullptr || image_->isNull() || !painter_.begin(image_)) {
        pending_ = image_ == nullptr ? NotDrawing : PaintFailed;
        return;
    }
    // A freshly begun painter has default render hints, so the remembered mode is set again.
    setAntialiasMode(antialias_);
}

Result RenderTarget::endDraw()
{
    if (!painter_.isActive()) {
        Result result = pending_ != Ok ? pending_ : NotDrawing;
        pending_ = Ok;
        return result;
    }
    if (clipDepth_ != 0 && pending_ == Ok)
        pending_ = ClipMismatch;
    // Each push saved one painter state, so each clip left over needs one restore before the
    // painter ends.
    while (clipDepth_ > 0) {
        painter_.restore();
        --clipDepth_;
    }
    clips_.clear();
    painter_.end();
    Result result = pending_;
    pending_ = Ok;
    return result;
}

bool RenderTarget::ready()
{
    if (painter_.isActive())
        return true;
    // The first error is kept, so a later ignored call does not hide why beginDraw failed.
    if (pending_ == Ok)
        pending_ = NotDrawing;
    return false;
}

void RenderTarget::setAntialiasMode(AntialiasMode mode)
{
    antialias_ = mode;
    if (painter_.isActive())
        painter_.setRenderHint(QPainter::Antialiasing, mode == AntialiasMode::PerPrimitive);
}

void RenderTarget::setTransform(const Matrix3x2& m)
{
    if (ready())
        painter_.setTransform(QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy));
}

void RenderTarget::strokePath(const QPainterPath& path, const Brush& brush, float width, const StrokeStyle* style)
{
    // The outline of the stroke is made here and filled, for every width:
    // the painter's own pens treat widths up to one pixel as hairlines
    // without joins or caps.
    QPen pen(Qt::black, width);
    if (style != nullptr)
        style->applyTo(pen);
    else
        applyDefaultStroke(pen);
    QPainterPathStroker stroker(pen);
    fillPath(stroker.createStroke(path), brush);
}

void RenderTarget::fillPath(const QPainterPath& path, const Brush& brush, QPointF offset)
{
    const auto* solid = dynamic_cast<const SolidColorBrush*>(&brush);
    // The blender is given the image and not the painter, so transform, clips and antialias mode
    // are passed along by hand.
    if (solid != nullptr && image_->format() == QImage::Format_RGBA64_Premultiplied) {
        const ColorF& c = solid->color();
        // The isfinite test comes before the clamp because std::clamp passes NaN through, and
        // lround of NaN has no defined result.
        auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
        const float alpha = unit(c.a) * unit(brush.opacity());
        auto channel = [](float v) { return static_cast<quint16>(std::lround(v * 65535.0f)); };
        // Colour is multiplied by alpha before rounding, as the format demands. Red 0.5 with alpha
        // 0.5 and opacity 1 gives 0.25 * 65535 = 16383.75, stored as 16384, beside an alpha of
        // 32768.
        const QRgba64 premultiplied = QRgba64::fromRgba64(channel(unit(c.r) * alpha), channel(unit(c.g) * alpha),
                                                          channel(unit(c.b) * alpha), channel(alpha));
        QTransform transform = painter_.transform();
        // QTransform applies the left factor first, so the offset is in the geometry's units, as
        // with painter_.translate below: under a scale of 2, an offset of 10 moves the shape 20
        // pixels.
        if (!offset.isNull())
            transform = QTransform::fromTranslate(offset.x(), offset.y()) * transform;
        blender_.fill(*image_, path, transform, clips_, antialias_ == AntialiasMode::PerPrimitive, premultiplied);
        return;
    }
    if (offset.isNull()) {
        painter_.fillPath(path, brush.toQBrush());
        return;
    }
    painter_.translate(offset);
    painter_.fillPath(path, brush.toQBrush());
    painter_.translate(-offset);
}

void RenderTarget::clear(const ColorF& color)
{
    if (!ready())
        return;
    // Clearing replaces the pixels inside the clip, whatever the transform.
    painter_.save();
    painter_.resetTransform();
    // Source mode stores the colour as it is; the default mode would blend, and a transparent
    // colour would leave the old pixels standing.
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.fillRect(image_->rect(), SolidColorBrush(color).toQBrush());
    painter_.restore();
}

void RenderTarget::drawLine(PointF p0, PointF p1, const Brush& brush, float width, const StrokeStyle* style)
{
    // A width that is zero, negative, NaN or infinite draws nothing and reports no error.
    if (!ready() || !usableWidth(width))
        return;
    QPainterPath path(QPointF(p0.x, p0.y));
    path.lineTo(p1.x, p1.y);
    strokePath(path, brush, width, style);
}

void RenderTarget::drawRectangle(const RectF& rect, const Brush& brush, float width, const StrokeStyle* style)
{
    if (!ready() || !usableWidth(width))
        return;
    QPainterPath path;
    path.addRect(toQRect(rect));
    strokePath(path, brush, width, style);
}

void RenderTarget::fillRectangle(const RectF& rect, const Brush& brush)
{
    if (!ready())
        return;
    QPainterPath path;
    path.addRect(toQRect(rect));
    fillPath(path, brush);
}

void RenderTarget::fillShifted(const Geometry& geometry, const Brush& brush, const QPainterPath& (*shape)(
                                  const Geometry&, float, const StrokeStyle*), float width, const StrokeStyle* style)
{
    // A moved geometry is drawn as its source with the painter moved, so
    // that the source's widened outline is reused and no path is copied.
    const Geometry* drawn = &geometry;
    QPointF offset;
    if (const auto* moved = dynamic_cast<const TransformedGeometry*>(&geometry); moved && moved->isTranslation()) {
        drawn = moved->source().get();
        offset = QPointF(moved->matrix().dx, moved->matrix().dy);
    }
    // Only one translation is taken off. If the source is itself a TransformedGeometry, its own
    // paths already include its matrix. isTranslation is false without a source, so drawn is never
    // null.
    fillPath(shape(*drawn, width, style), brush, offset);
}

void RenderTarget::drawGeometry(const Geometry& geometry, const Brush& brush, float width, const StrokeStyle* style)
{
    if (!ready() || !usableWidth(width))
        return;
    fillShifted(
        geometry, brush,
        [](const Geometry& g, float w, const StrokeStyle* s) -> const QPainterPath& { return g.widenedPath(w, s); },
        width, style);
}

void RenderTarget::fillGeometry(const Geometry& geometry, const Brush& brush)
{
    if (!ready())
        return;
    fillShifted(
        geometry, brush, [](const Geometry& g, float, const StrokeStyle*) -> const QPainterPath& { return g.fillPath(); },
        0, nullptr);
}

void RenderTarget::drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity, InterpolationMode mode,
                              const RectF* source)
{
    if (!ready() || bitmap.image().isNull())
        return;
    const QRectF sourceRect = source ? toQRect(*source) : QRectF(bitmap.image().rect());
    painter_.save();
    painter_.setOpacity(std::clamp(std::isfinite(opacity) ? opacity : 0.0f, 0.0f, 1.0f));
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, mode == InterpolationMode::Linear);
    painter_.drawImage(toQRect(destination), bitmap.image(), sourceRect);
    painter_.restore();
}

void RenderTarget::drawImage(const QImage& image, const RectF& destination, InterpolationMode mode)
{
    if (!ready() || image.isNull())
        return;
    painter_.save();
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, mode == InterpolationMode::Linear);
    painter_.drawImage(toQRect(destination), image);
    painter_.restore();
}

void RenderTarget::drawText(const std::wstring& text, const std::shared_ptr<const Text::TextFormat>& format,
                            const RectF& layoutRect, const Brush& brush, bool clip)
{
    if (!ready())
        return;
    if (!format) {
        pending_ = InvalidArgument;
        return;
    }
    Text::TextLayout layout(format, text, std::max(0.0f, layoutRect.right - layoutRect.left),
                            std::max(0.0f, layoutRect.bottom - layoutRect.top));
    painter_.save();
    if (clip)
        painter_.setClipRect(toQRect(layoutRect), Qt::IntersectClip);
    layout.draw(painter_, layoutRect.left, layoutRect.top, brush.toQBrush());
    painter_.restore();
}

void RenderTarget::drawTextLayout(PointF origin, const Text::TextLayout& layout, const Brush& brush)
{
    if (!ready())
        return;
    painter_.save();
    layout.draw(painter_, origin.x, origin.y, brush.toQBrush());
    painter_.restore();
}

void RenderTarget::pushAxisAlignedClip(const RectF& rect, AntialiasMode mode)
{
    if (!ready())
        return;
    painter_.save();
    ++clipDepth_;
    if (mode == AntialiasMode::Aliased) {
        // Whole pixels whose centres fall inside the (transformed) rectangle.
        const QRectF mapped = painter_.transform().mapRect(toQRect(rect));
        // Pixel n has its centre at n + 0.5, and ceil(x - 0.5) is the first pixel whose centre is
        // at or past x. Edges 1.2 and 3.7 give 1 and 4, so pixels 1 to 3 are kept. The right and
        // bottom edges are exclusive, so clips that share an edge share no pixel.
        const int left = static_cast<int>(std::ceil(mapped.left() - 0.5));
        const int top = static_cast<int>(std::ceil(mapped.top() - 0.5));
        const int right = static_cast<int>(std::ceil(mapped.right() - 0.5));
        const int bottom = static_cast<int>(std::ceil(mapped.bottom() - 0.5));
        const QTransform saved = painter_.transform();
        painter_.resetTransform();
        const QRect pixels(left, top, std::max(0, right - left), std::max(0, bottom - top));
        painter_.setClipRect(pixels, Qt::IntersectClip);
        painter_.setTransform(saved);
        clips_.push_back({QRectF(pixels), true});
    } else {
        // A turned or slanted transform clips to the bounds of the turned
        // rectangle, as the clip is axis-aligned.
        const QRectF bounds = painter_.transform().mapRect(toQRect(rect));
        const QTransform saved = painter_.transform();
        // The rectangle is already in device pixels, and setClipRect would map it again through an
        // active transform.
        painter_.resetTransform();
        painter_.setClipRect(bounds, Qt::IntersectClip);
        painter_.setTransform(saved);
        // The entry holds this rectangle alone, not its intersection with the outer clips, so the
        // whole list is needed to know the clipped area.
        clips_.push_back({bounds, false});
    }
}

void RenderTarget::popAxisAlignedClip()
{
    if (!ready())
        return;
    if (clipDepth_ == 0) {
        // An extra pop touches no painter state; it is only reported, unless an earlier error is
        // waiting.
        if (pending_ == Ok)
            pending_ = ClipMismatch;
        return;
    }
    // The transform set inside the clip survives its pop.
    const QTransform transform = painter_.transform();
    painter_.restore();
    painter_.setTransform(transform);
    --clipDepth_;
    if (!clips_.empty())
        clips_.pop_back();
}

std::shared_ptr<Bitmap> RenderTarget::createBitmap(uint32_t width, uint32_t height) const
{
    const QImage::Format format = image_ ? image_->format() : QImage::Format_ARGB32_Premultiplied;
    QImage image(static_cast<int>(width), static_cast<int>(height), format);
    // 96 dots per inch, as dpi() reports, are 96 / 0.0254 = about 3779.5 dots per metre, rounded
    // up.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return std::make_shared<Bitmap>(std::move(image));
}

Result RenderTarget::copyFromRenderTarget(Bitmap& bitmap, uint32_t destinationX, uint32_t destinationY,
                                          const RectU& source) const
{
    if (image_ == nullptr || image_->isNull())
        return InvalidArgument;
    QImage& into = bitmap.image();
    if (into.isNull())
        return InvalidArgument;
    // Signed 64-bit values let a destination beyond the bitmap turn negative instead of wrapping.
    // With a target 100 wide, source 80 to 120, a bitmap 50 wide and destinationX 40, left is 80,
    // right 100 and the width min(20, 10) = 10. An inverted source gives 0.
    const int64_t left = std::min<int64_t>(source.left, image_->width());
    const int64_t top = std::min<int64_t>(source.top, image_->height());
    const int64_t right = std::clamp<int64_t>(source.right, left, image_->width());
    const int64_t bottom = std::clamp<int64_t>(source.bottom, top, image_->height());
    const int64_t width = std::min<int64_t>(right - left, static_cast<int64_t>(into.width()) - destinationX);
    const int64_t height = std::min<int64_t>(bottom - top, static_cast<int64_t>(into.height()) - destinationY);
    // Nothing left to copy is a success, not an error.
    if (width <= 0 || height <= 0)
        return Ok;
    QImage part = image_->copy(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                               static_cast<int>(height));
    if (part.format() != into.format())
        part = part.convertToFormat(into.format());
    QPainter copier(&into);
    // Source mode replaces the bitmap's pixels, alpha included; blending would mix in its old
    // content.
    copier.setCompositionMode(QPainter::CompositionMode_Source);
    copier.drawImage(QPoint(static_cast<int>(destinationX), static_cast<int>(destinationY)), part);
    return Ok;
}

} // namespace Platform::Draw2D
