/*
 * Draws lines and circles at fractional positions by adding the render target's origin to the
 * caller's coordinates; filled and outlined circles use the same kind of path, built anew for each
 * call.
 */
#include "component/ExactShapes.h"

#include "platform/draw2d/Geometry.h"

#include <memory>

namespace Component {

namespace {

// An arc needs two distinct end points, so the circle is made of two half arcs. With origin (100,
// 50), x 10, y 20 and radius 5 the path runs from (115, 70) to (105, 70) and back.
std::unique_ptr<Platform::Draw2D::PathGeometry> circlePath(const Media::RenderTarget& on, float x, float y,
                                                           float radius)
{
    const auto cx = x + static_cast<float>(on.origin.x), cy = y + static_cast<float>(on.origin.y);
    auto path = std::make_unique<Platform::Draw2D::PathGeometry>();
    auto sink = path->open();
    sink->beginFigure({cx + radius, cy}, Platform::Draw2D::FigureBegin::Filled);
    sink->addArc({{cx - radius, cy}, {radius, radius}});
    sink->addArc({{cx + radius, cy}, {radius, radius}});
    sink->endFigure(Platform::Draw2D::FigureEnd::Closed);
    sink->close();
    return path;
}

} // namespace

void drawExactLine(Media::RenderTarget& on, float x0, float y0, float x1, float y1,
                   const Platform::Draw2D::Brush& brush, float width)
{
    const auto ox = static_cast<float>(on.origin.x), oy = static_cast<float>(on.origin.y);
    on.target->drawLine({x0 + ox, y0 + oy}, {x1 + ox, y1 + oy}, brush, width);
}

void fillCircle(Media::RenderTarget& on, float x, float y, float radius, const Platform::Draw2D::Brush& brush)
{
    // The temporary path lives until the end of this statement, so it outlasts the drawing call.
    on.target->fillGeometry(*circlePath(on, x, y, radius), brush);
}

void drawCircle(Media::RenderTarget& on, float x, float y, float radius, const Platform::Draw2D::Brush& brush,
                float width)
{
    on.target->drawGeometry(*circlePath(on, x, y, radius), brush, width);
}

} // namespace Component
