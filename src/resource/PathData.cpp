/*
 * Records vector shapes as lists of commands and replays them into a geometry sink, scaled to a
 * target rectangle. The builder methods of PathData append commands in drawing order;
 * createPathGeometry computes one mapping from the view box and hands it to each command in turn.
 * PathDataList uses the builders to define the built-in shapes, each with a view box and an inset
 * factor of its own. A path has to start a figure before it adds segments, and close it before the
 * sink is closed.
 */
#include "resource/PathData.h"

#include "media/Direct2DService.h"
#include "system/Exception.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace Resource {
namespace {

using Platform::Draw2D::ArcSize;
using Platform::Draw2D::FigureBegin;
using Platform::Draw2D::FigureEnd;
using Platform::Draw2D::SweepDirection;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The vertex of a regular shape at an angle: 0 degrees is straight up.
std::pair<float, float> vertex(double degrees, double k = 1.0)
{
    // The y axis points down, so the cosine is negated: 0 degrees gives (0, -1) and 90 degrees
    // gives (1, 0). A negative k lands on the opposite side of the centre.
    return {static_cast<float>(k * std::sin(radians(degrees))), static_cast<float>(-k * std::cos(radians(degrees)))};
}

} // namespace

void PathCommandMoveTo::apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const
{
    // Leaves a figure open in the sink; of the commands here only PathCommandClosePath ends it.
    sink.beginFigure(mapping.map(x, y), FigureBegin::Filled);
}

void PathCommandLineTo::apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const
{
    sink.addLine(mapping.map(x, y));
}

void PathCommandArcTo::apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const
{
    Platform::Draw2D::ArcSegment arc;
    arc.point = mapping.map(x, y);
    // Radii are lengths, so they take the scale but not the offset. Unequal scales turn a circular
    // arc into an elliptical one; the rotation is passed on unchanged.
    arc.size = {static_cast<float>(rx * mapping.scaleX), static_cast<float>(ry * mapping.scaleY)};
    arc.rotationAngle = rotation;
    arc.sweepDirection = clockwise ? SweepDirection::Clockwise : SweepDirection::CounterClockwise;
    arc.arcSize = large ? ArcSize::Large : ArcSize::Small;
    sink.addArc(arc);
}

void PathCommandBezier2To::apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const
{
    sink.addQuadraticBezier(mapping.map(cx, cy), mapping.map(x, y));
}

void PathCommandClosePath::apply(Platform::Draw2D::GeometrySink& sink, const PathMapping&) const
{
    sink.endFigure(FigureEnd::Closed);
}

PathData& PathData::moveTo(float x, float y)
{
    commands.push_back(std::make_unique<PathCommandMoveTo>(x, y));
    return *this;
}

PathData& PathData::lineTo(float x, float y)
{
    commands.push_back(std::make_unique<PathCommandLineTo>(x, y));
    return *this;
}

PathData& PathData::arcTo(float rx, float ry, float rotation, bool largeArc, float x, float y)
{
    // The command takes the end point first and the radii after it, the reverse of this method's
    // order.
    commands.push_back(std::make_unique<PathCommandArcTo>(x, y, rx, ry, rotation, largeArc));
    return *this;
}

PathData& PathData::bezier2To(float cx, float cy, float x, float y)
{
    commands.push_back(std::make_unique<PathCommandBezier2To>(x, y, cx, cy));
    return *this;
}

PathData& PathData::closePath()
{
    commands.push_back(std::make_unique<PathCommandClosePath>());
    return *this;
}

// Builds a new geometry on every call and leaves the path unchanged, so one path can serve many
// sizes. The view box must have a width and height other than 0, since both are divisors.
std::shared_ptr<Platform::Draw2D::PathGeometry> PathData::createPathGeometry(float x, float y, float width,
                                                                             float height) const
{
    static const char* place = "Resource::PathData::createPathGeometry";
    auto path = Media::Direct2DService::Get().factory->createPathGeometry();
    auto sink = path->open();
    if (!sink)
        throw System::Exception::hresultError("path->Open", place, Platform::Draw2D::SinkClosed,
                                              Platform::Draw2D::resultText(Platform::Draw2D::SinkClosed));
    PathMapping mapping;
    mapping.scaleX = static_cast<double>(width) / viewWidth;
    mapping.scaleY = static_cast<double>(height) / viewHeight;
    // Moves the view box corner onto the target corner. A view from -1 to 1 drawn at x = 10 with
    // width 100 gets scale 50 and offset 60, so -1 lands on 10 and 1 on 110.
    mapping.offsetX = x - static_cast<double>(viewLeft) * width / viewWidth;
    mapping.offsetY = y - static_cast<double>(viewTop) * height / viewHeight;
    for (const auto& command : commands)
        command->apply(*sink, mapping);
    // The commands return nothing, so this result is the only check on the recorded sequence.
    const Platform::Draw2D::Result result = sink->close();
    if (result != Platform::Draw2D::Ok)
        throw System::Exception::hresultError("slink->Close", place, result, Platform::Draw2D::resultText(result));
    return path;
}

PathDataList::PathDataList()
{
    paths[Circle] = PathData(0, 0, 1, 1, 1);
    // Two half circles, because an arc whose end equals its start does not determine a circle.
    // Turning clockwise, the first runs from the right through the bottom to the left, the second
    // back over the top.
    paths[Circle].moveTo(1, 0.5f).arcTo(0.5f, 0.5f, 0, true, 0, 0.5f).arcTo(0.5f, 0.5f, 0, true, 1, 0.5f).closePath();

    paths[Square] = PathData(0, 0, 1, 1, 1);
    paths[Square].moveTo(0, 0).lineTo(1, 0).lineTo(1, 1).lineTo(0, 1).closePath();

    // Starts at the top corner and joins the corners at the given angles; closing the path draws
    // the last side.
    auto regular = [](float inset, std::initializer_list<double> angles) {
        PathData data(-1, -1, 2, 2, inset);
        data.moveTo(0, -1);
        for (double angle : angles) {
            auto [vx, vy] = vertex(angle);
            data.lineTo(vx, vy);
        }
        data.closePath();
        return data;
    };
    // The inset is the sine of half the corner angle: 60 degree corners give 0.5 here, 108 degree
    // ones about 0.81 for the pentagon. It equals the distance from the centre to a side when the
    // corners lie at distance 1.
    paths[Triangle] = regular(static_cast<float>(std::sin(radians(30))), {120, 240});
    paths[Pentagon] = regular(static_cast<float>(std::sin(radians(54))), {72, 144, 216, 288});
    paths[Hexagon] = regular(static_cast<float>(std::sin(radians(60))), {60, 120, 180, 240, 300});

    PathData star(-1, -1, 2, 2, static_cast<float>(std::sin(radians(18))));
    // The inner corners lie at radius 0.309 / 0.809, about 0.382. As k is negative, the angle a +
    // 216 comes out at a + 36, halfway between two tips.
    const double k = -std::cos(radians(72)) / std::cos(radians(36));
    for (double a : {0.0, 72.0, 144.0, 216.0, 288.0}) {
        auto [ox, oy] = vertex(a);
        if (a == 0)
            star.moveTo(ox, oy);
        else
            star.lineTo(ox, oy);
        auto [ix, iy] = vertex(a + 216, k);
        star.lineTo(ix, iy);
    }
    star.closePath();
    paths[Star] = std::move(star);

    // One float step above the nearest float to 0.82.
    const float heartSize = std::bit_cast<float>(0x3F51EB86u);
    // The view box runs from 0.09 to about 0.91, a margin of 0.01 around the outermost points at
    // 0.1 and 0.9.
    paths[Heart] = PathData(0.09f, 0.09f, heartSize, heartSize, 0.6666f);
    paths[Heart]
        .moveTo(0.1f, 0.35f)
        .arcTo(0.2f, 0.2f, 0, false, 0.5f, 0.3f)
        .arcTo(0.2f, 0.2f, 0, false, 0.9f, 0.35f)
        .bezier2To(0.9f, 0.5f, 0.5f, 0.9f)
        .bezier2To(0.1f, 0.5f, 0.1f, 0.35f)
        .closePath();

    paths[Diamond] = PathData(0, 0, 1, 1, 1);
    paths[Diamond].moveTo(0.5f, 0).lineTo(1, 0.5f).lineTo(0.5f, 1).lineTo(0, 0.5f).closePath();
}

} // namespace Resource
