/*
 * Turns recorded drawing calls into Qt painter paths and keeps the shapes derived from them.
 * PathGeometry::open hands out a GeometrySink that collects one figure at a time and, when the
 * figure ends, appends it to the geometry's stroke path and, if it was begun filled, to the fill
 * path. Sink errors do not stop the recording; they are held until close returns them. Widened
 * outlines and transformed paths are computed on request and then kept, so a geometry must be
 * finished before its paths are first asked for.
 */
#include "platform/draw2d/Geometry.h"

#include "platform/draw2d/EllipticalArc.h"


#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

namespace Platform::Draw2D {

RectF Geometry::bounds() const
{
    const QRectF box = strokePath().boundingRect();
    return {static_cast<float>(box.left()), static_cast<float>(box.top()), static_cast<float>(box.right()),
            static_cast<float>(box.bottom())};
}

const QPainterPath& Geometry::widenedPath(float width, const StrokeStyle* style) const
{
    const bool styled = style != nullptr;
    // Dashes are compared besides the properties because two custom patterns may differ only
    // there. The stored width starts at -1, so the first request with a positive width misses and
    // builds the outline.
    if (widenedWidth_ == width && widenedStyled_ == styled
        && (!styled
            || (widenedProperties_ == style->properties()
                && widenedDashes_ == style->dashes())))
        return widened_;
    QPen pen(Qt::black, width);
    if (styled)
        style->applyTo(pen);
    else
        applyDefaultStroke(pen);
    // The returned reference is to this one slot: asking for another width or style overwrites the
    // path a caller still holds.
    widened_ = QPainterPathStroker(pen).createStroke(strokePath());
    widenedWidth_ = width;
    widenedStyled_ = styled;
    if (styled) {
        widenedProperties_ = style->properties();
        widenedDashes_ = style->dashes();
    }
    return widened_;
}

bool GeometrySink::usable()
{
    if (closed_) {
        error_ = SinkClosed;
        return false;
    }
    return true;
}

void GeometrySink::setFillMode(FillMode mode)
{
    if (!usable())
        return;
    const Qt::FillRule rule = mode == FillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill;
    geometry_->stroke_.setFillRule(rule);
    geometry_->fill_.setFillRule(rule);
}

void GeometrySink::beginFigure(PointF start, FigureBegin begin)
{
    if (!usable())
        return;
    if (figureOpen_) {
        error_ = FigureOpen;
        // The open figure is kept as it stands, not dropped, before the new one replaces figure_.
        endFigure(FigureEnd::Open);
    }
    figure_ = QPainterPath();
    figure_.moveTo(start.x, start.y);
    figureOpen_ = true;
    figureFilled_ = begin == FigureBegin::Filled;
}

void GeometrySink::addLine(PointF point)
{
    if (usable() && figureOpen_)
        figure_.lineTo(point.x, point.y);
}

void GeometrySink::addLines(const PointF* points, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        addLine(points[i]);
}

void GeometrySink::addBezier(PointF control1, PointF control2, PointF end)
{
    if (usable() && figureOpen_)
        figure_.cubicTo(control1.x, control1.y, control2.x, control2.y, end.x, end.y);
}

void GeometrySink::addQuadraticBezier(PointF control, PointF end)
{
    if (usable() && figureOpen_)
        figure_.quadTo(control.x, control.y, end.x, end.y);
}

void GeometrySink::addArc(const ArcSegment& arc)
{
    if (usable() && figureOpen_)
        appendArc(figure_, arc.point.x, arc.point.y, arc.size.width, arc.size.height, arc.rotationAngle,
                  arc.arcSize == ArcSize::Large, arc.sweepDirection == SweepDirection::Clockwise);
}

void GeometrySink::endFigure(FigureEnd end)
{
    if (!usable() || !figureOpen_)
        return;
    if (end == FigureEnd::Closed)
        figure_.closeSubpath();
    geometry_->stroke_.addPath(figure_);
    if (figureFilled_)
        geometry_->fill_.addPath(figure_);
    figure_ = QPainterPath();
    figureOpen_ = false;
}

void GeometrySink::addOutline(const QPainterPath& outline)
{
    if (!usable())
        return;
    // The rule belongs to the whole path, so figures recorded earlier become winding too.
    setFillMode(FillMode::Winding);
    geometry_->stroke_.addPath(outline);
    geometry_->fill_.addPath(outline);
}

Result GeometrySink::close()
{
    if (closed_)
        return SinkClosed;
    if (figureOpen_) {
        // An unfinished figure is kept open, and reported.
        endFigure(FigureEnd::Open);
        error_ = FigureOpen;
    }
    closed_ = true;
    geometry_->closed_ = true;
    return error_;
}

std::unique_ptr<GeometrySink> PathGeometry::open()
{
    if (opened_)
        return nullptr;
    opened_ = true;
    return std::make_unique<GeometrySink>(*this);
}

TransformedGeometry::TransformedGeometry(std::shared_ptr<const Geometry> source, const Matrix3x2& m)
    : source_(std::move(source)), matrix_(m)
{
}

// Compares exactly, so a scale of 1.0001 is not a translation. A true result also promises a
// non-null source, which RenderTarget::fillShifted dereferences.
bool TransformedGeometry::isTranslation() const
{
    return source_ && matrix_.m11 == 1 && matrix_.m12 == 0 && matrix_.m21 == 0 && matrix_.m22 == 1;
}

const QPainterPath& TransformedGeometry::strokePath() const
{
    // Both paths are mapped in one step and then kept. With no source they stay empty.
    if (!mapped_ && source_) {
        const QTransform transform(matrix_.m11, matrix_.m12, matrix_.m21, matrix_.m22, matrix_.dx, matrix_.dy);
        stroke_ = transform.map(source_->strokePath());
        fill_ = transform.map(source_->fillPath());
        mapped_ = true;
    }
    return stroke_;
}

const QPainterPath& TransformedGeometry::fillPath() const
{
    // Called for its side effect of filling fill_.
    strokePath();
    return fill_;
}

} // namespace Platform::Draw2D
