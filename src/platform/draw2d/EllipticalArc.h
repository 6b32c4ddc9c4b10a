#pragma once

class QPainterPath;

namespace Platform::Draw2D {

// Appends to `path` (whose current point is the arc's start) an elliptical
// arc to (x, y), given in endpoint form: radii, x-axis rotation in degrees,
// large-arc flag and sweep direction (clockwise on a y-down target). Radii too
// small to reach the end point grow just enough; a zero radius draws a line.
// The arc is approximated by cubic Bézier pieces of at most 90 degrees.
void appendArc(QPainterPath& path, double x, double y, double rx, double ry, double rotationDegrees,
               bool largeArc, bool clockwise);

} // namespace Platform::Draw2D
