/*
 * Converts an arc given by its end points into cubic curves appended to a path. The half chord is
 * rotated into the ellipse's axes, where the radii are enlarged if needed and the centre is found.
 * From the centre come the start angle and the signed sweep, which is cut into equal pieces. Each
 * piece is computed on the unit circle and mapped back to path coordinates.
 */
#include "platform/draw2d/EllipticalArc.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Platform::Draw2D {
namespace {

double vectorAngle(double ux, double uy, double vx, double vy)
{
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

} // namespace

void appendArc(QPainterPath& path, double x, double y, double rx, double ry, double rotationDegrees,
               bool largeArc, bool clockwise)
{
    const QPointF start = path.currentPosition();
    const double x1 = start.x();
    const double y1 = start.y();
    // A non-finite end point, or one equal to the current point, adds nothing to the path.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (x1 == x && y1 == y)
        return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) {
        path.lineTo(x, y);
        return;
    }
    const double phi = std::isfinite(rotationDegrees) ? rotationDegrees * std::numbers::pi / 180.0 : 0.0;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);

    // Centre form, following the usual endpoint-to-centre conversion.
    const double hx = (x1 - x) / 2;
    const double hy = (y1 - y) / 2;
    const double x1p = cosPhi * hx + sinPhi * hy;
    const double y1p = -sinPhi * hx + cosPhi * hy;
    // Above 1 the ellipse cannot span the chord. From (0,0) to (10,0) with radii 2 this is 25 / 4
    // = 6.25, so both radii grow by 2.5 to 5.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        const double grow = std::sqrt(lambda);
        rx *= grow;
        ry *= grow;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    double coefficient = 0;
    // Rounding after the radii grew can push the quotient just below zero, which would make the
    // root NaN.
    if (denominator > 0)
        coefficient = std::sqrt(std::max(0.0, (rx2 * ry2 - denominator) / denominator));
    // Two centres fit the same end points and radii; the sign picks the one that matches both
    // flags.
    if (largeArc == clockwise)
        coefficient = -coefficient;
    const double cxp = coefficient * rx * y1p / ry;
    const double cyp = -coefficient * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y) / 2;

    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double theta = vectorAngle(1, 0, ux, uy);
    // atan2 yields the shorter way round, so a full turn is added or taken off when its sign
    // disagrees with the direction: -90 degrees becomes 270 for a clockwise arc.
    double sweep = vectorAngle(ux, uy, vx, vy);
    if (!clockwise && sweep > 0)
        sweep -= 2 * std::numbers::pi;
    else if (clockwise && sweep < 0)
        sweep += 2 * std::numbers::pi;

    auto map = [&](double ex, double ey) {
        return QPointF(cx + rx * cosPhi * ex - ry * sinPhi * ey, cy + rx * sinPhi * ex + ry * cosPhi * ey);
    };
    // The small allowance keeps a quarter turn with rounding noise at one piece instead of two.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Handle length on the unit circle, about 0.5523 for 90 degrees; it is negative for a negative
    // step, so the handles follow the direction of travel.
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    double a = theta;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const double cosA = std::cos(a), sinA = std::sin(a);
        const double cosB = std::cos(b), sinB = std::sin(b);
        const QPointF c1 = map(cosA - t * sinA, sinA + t * cosA);
        const QPointF c2 = map(cosB + t * sinB, sinB - t * cosB);
        // The last piece ends exactly on the requested point.
        const QPointF end = i + 1 == pieces ? QPointF(x, y) : map(cosB, sinB);
        path.cubicTo(c1, c2, end);
        a = b;
    }
}

} // namespace Platform::Draw2D
