/*
 * Holds a shape as data that can be drawn at any size. PathData owns a sequence of PathCommand
 * objects in its own coordinates, and createPathGeometry passes the same PathMapping to all of
 * them, so a command never needs to know the target rectangle. PathDataList keeps the finished
 * built-in shapes under fixed indices.
 */
#pragma once

#include "platform/draw2d/Geometry.h"

#include <array>
#include <memory>
#include <vector>

namespace Resource {

// How the points of a path's own coordinates land on a target rectangle.
struct PathMapping {
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
    // Calculates in double and rounds to float only at the end, so scale and offset add no
    // rounding of their own in between.
    Platform::Draw2D::PointF map(float x, float y) const
    {
        return {static_cast<float>(x * scaleX + offsetX), static_cast<float>(y * scaleY + offsetY)};
    }
};

// One step of a path. apply is const and gets all outside input as arguments, so the same command
// can be replayed for different targets; its effect depends on the steps already sent to the sink.
class PathCommand {
public:
    virtual ~PathCommand() = default;
    virtual void apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const = 0;
};

class PathCommandMoveTo : public PathCommand {
public:
    PathCommandMoveTo(float x, float y) : x(x), y(y) {}
    void apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const override;
    float x, y;
};

class PathCommandLineTo : public PathCommand {
public:
    PathCommandLineTo(float x, float y) : x(x), y(y) {}
    void apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const override;
    float x, y;
};

// An elliptical arc from the current point to (x, y). The flag large picks the longer of the two
// arcs that fit the radii and direction.
class PathCommandArcTo : public PathCommand {
public:
    PathCommandArcTo(float x, float y, float rx, float ry, float rotation, bool large)
        : x(x), y(y), rx(rx), ry(ry), rotation(rotation), large(large) {}
    void apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const override;
    float x, y, rx, ry, rotation;
    bool large;
    // Not a constructor argument, so arcs added through arcTo turn clockwise.
    bool clockwise = true;
};

// A quadratic curve with a single control point (cx, cy), ending at (x, y).
class PathCommandBezier2To : public PathCommand {
public:
    PathCommandBezier2To(float x, float y, float cx, float cy) : x(x), y(y), cx(cx), cy(cy) {}
    void apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const override;
    float x, y, cx, cy;
};

class PathCommandClosePath : public PathCommand {
public:
    void apply(Platform::Draw2D::GeometrySink& sink, const PathMapping& mapping) const override;
};

// A vector shape in its own coordinates: the view box is the area mapped
// onto the target rectangle; the inset factor serves the figure outlines.
class PathData {
public:
    PathData() = default;
    // Width and height are divisors in the mapping and must not be 0.
    PathData(float left, float top, float width, float height, float inset)
        : viewLeft(left), viewTop(top), viewWidth(width), viewHeight(height), inset(inset) {}

    // Each builder returns the path itself for chaining. A figure begins with moveTo and ends with
    // closePath.
    PathData& moveTo(float x, float y);
    PathData& lineTo(float x, float y);
    PathData& arcTo(float rx, float ry, float rotation, bool largeArc, float x, float y);
    PathData& bezier2To(float cx, float cy, float x, float y);
    PathData& closePath();

    // The path mapped onto (x, y, width, height).
    std::shared_ptr<Platform::Draw2D::PathGeometry> createPathGeometry(float x, float y, float width,
                                                                       float height) const;

    // Points outside the view box are not clipped; they land outside the target rectangle in
    // proportion.
    float viewLeft = 0, viewTop = 0, viewWidth = 1, viewHeight = 1;
    float inset = 1;
    // The unique pointers make a PathData movable but not copyable.
    std::vector<std::unique_ptr<PathCommand>> commands;
};

// The eight built-in figure shapes.
class PathDataList {
public:
    // The values are positions in paths, so a new shape needs a larger array and an entry in the
    // constructor as well.
    enum Index { Circle = 0, Square = 1, Triangle = 2, Pentagon = 3, Hexagon = 4, Star = 5, Heart = 6, Diamond = 7 };

    PathDataList();

    const PathData& operator[](size_t index) const { return paths[index]; }

    std::array<PathData, 8> paths;
};

} // namespace Resource
