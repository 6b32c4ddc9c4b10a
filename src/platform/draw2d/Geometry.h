#pragma once

#include "platform/draw2d/Result.h"
#include "platform/draw2d/StrokeStyle.h"
#include "platform/draw2d/Types.h"

#include <QPainterPath>

#include <memory>
#include <vector>

namespace Platform::Draw2D {

enum class FillMode { Alternate, Winding };
enum class FigureBegin { Filled, Hollow };
enum class FigureEnd { Open, Closed };
enum class ArcSize { Small, Large };
enum class SweepDirection { CounterClockwise, Clockwise };

struct ArcSegment {
    PointF point;           // end point
    SizeF size;             // radii
    float rotationAngle = 0; // degrees
    SweepDirection sweepDirection = SweepDirection::Clockwise;
    ArcSize arcSize = ArcSize::Small;
};

class StrokeStyle;

// A shape that can be filled or stroked. `strokePath` holds every figure,
// `fillPath` only the figures that were begun filled. The area a stroke of
// a width and style covers is kept for the last width and style asked, so
// a geometry drawn many times is widened once. Not for concurrent use.
class Geometry {
public:
    virtual ~Geometry() = default;
    virtual const QPainterPath& strokePath() const = 0;
    virtual const QPainterPath& fillPath() const = 0;
    RectF bounds() const;

    // The area covered by a stroke of `width` with the style (none: flat
    // caps, miter joins, solid).
    const QPainterPath& widenedPath(float width, const StrokeStyle* style) const;

private:
    mutable QPainterPath widened_;
    mutable float widenedWidth_ = -1;
    mutable bool widenedStyled_ = false;
    mutable StrokeStyleProperties widenedProperties_;
    mutable std::vector<float> widenedDashes_;
};

class PathGeometry;

// Records figures into a path geometry; the geometry is usable once the sink
// is closed. Calls after close are ignored and make close report SinkClosed.
class GeometrySink {
public:
    explicit GeometrySink(PathGeometry& geometry) : geometry_(&geometry) {}

    void setFillMode(FillMode mode);
    void beginFigure(PointF start, FigureBegin begin);
    void addLine(PointF point);
    void addLines(const PointF* points, size_t count);
    void addBezier(PointF control1, PointF control2, PointF end);
    void addQuadraticBezier(PointF control, PointF end);
    void addArc(const ArcSegment& arc);
    void endFigure(FigureEnd end);
    // Appends finished outlines (each subpath one closed, filled figure), as
    // glyph outlines are handed over; the fill mode becomes winding.
    void addOutline(const QPainterPath& outline);
    Result close();

private:
    bool usable();

    PathGeometry* geometry_;
    QPainterPath figure_;
    bool figureOpen_ = false;
    bool figureFilled_ = true;
    bool closed_ = false;
    Result error_ = Ok;
};

class PathGeometry : public Geometry {
public:
    // Returns null when the geometry was opened before (a path is written once).
    std::unique_ptr<GeometrySink> open();
    bool isClosed() const { return closed_; }

    const QPainterPath& strokePath() const override { return stroke_; }
    const QPainterPath& fillPath() const override { return fill_; }

private:
    friend class GeometrySink;
    QPainterPath stroke_;
    QPainterPath fill_;
    bool opened_ = false;
    bool closed_ = false;
};

// Another geometry seen through a matrix; its paths are mapped when first
// asked for.
class TransformedGeometry : public Geometry {
public:
    TransformedGeometry(std::shared_ptr<const Geometry> source, const Matrix3x2& matrix);

    const std::shared_ptr<const Geometry>& source() const { return source_; }
    const Matrix3x2& matrix() const { return matrix_; }
    // A plain move: drawing can use the source's shapes shifted.
    bool isTranslation() const;
    const QPainterPath& strokePath() const override;
    const QPainterPath& fillPath() const override;

private:
    std::shared_ptr<const Geometry> source_;
    Matrix3x2 matrix_;
    mutable QPainterPath stroke_;
    mutable QPainterPath fill_;
    mutable bool mapped_ = false;
};

} // namespace Platform::Draw2D
