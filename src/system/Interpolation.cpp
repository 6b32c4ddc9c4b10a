/*
 * Evaluates cubic curves on plain doubles. A t that solveBezierTime finds for an x can be passed
 * to cubicBezier with the other axis's values to get the height there. splinePoint and
 * middleTangent instead derive control values from neighbouring values, so a curve passes smoothly
 * through them.
 */
#include "system/Interpolation.h"

#include <algorithm>
#include <cmath>

namespace System::Interpolation {

double cubicBezier(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1.0 - t;
    return p0 * u * u * u + 3.0 * p1 * t * u * u + 3.0 * p2 * t * t * u + p3 * t * t * t;
}

double solveBezierTime(double x0, double x1, double x2, double x3, double x, double tolerance)
{
    const double span = x3 - x0;
    // Written as a negation so that a NaN span also returns here, before the divisions.
    if (!(span > 0.0))
        return 0.5;
    const double target = std::clamp((x - x0) / span, 0.0, 1.0);
    const double p1 = std::clamp((x1 - x0) / span, 0.0, 1.0);
    const double p2 = std::clamp((x2 - x0) / span, 0.0, 1.0);

    // With control values at 1/3 and 2/3 the curve is the identity, so this first guess is then
    // already the answer.
    double t = target;
    for (int step = 0; step < 64; ++step) {
        const double s = 1.0 - t;
        const double value = 3.0 * p1 * t * s * s + 3.0 * p2 * t * t * s + t * t * t;
        const double error = value - target;
        if (std::fabs(error) < tolerance)
            break;
        const double slope = p1 * (3.0 - 12.0 * t + 9.0 * t * t) + p2 * (6.0 * t - 9.0 * t * t) + 3.0 * t * t;
        if (slope == 0.0)
            break;
        t -= error / slope;
    }
    return t;
}

namespace {

double distance(const Point& a, const Point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

Point splinePoint(double t, const Point& p0, const Point& p1, const Point& p2, const Point& p3)
{
    const double r = distance(p0, p1);
    const double u = distance(p1, p2);
    const double w = distance(p2, p3);
    if (!(u > 0.0))
        return p1;

    // u is positive here, so neither divisor can be zero even when an outer point coincides with
    // its neighbour.
    const double k1 = 1.0 / (2.0 * (u + r));
    const double k2 = 1.0 / (2.0 * (w + u));
    const double a = 1.0 - t;
    const double b0 = a * a * a;
    const double b1 = 3.0 * a * a * t;
    const double b2 = 3.0 * a * t * t;
    const double b3 = t * t * t;

    auto axis = [&](double q0, double q1, double q2, double q3) {
        // Each difference is weighted by the other segment's length: with r = 1, u = 3 and values
        // 0, 1, 4, c1 is 1 + (3 + 3) / 8 = 1.75.
        const double c1 = q1 + (r * (q2 - q1) + u * (q1 - q0)) * k1;
        const double c2 = q2 - (u * (q3 - q2) + w * (q2 - q1)) * k2;
        return b0 * q1 + b1 * c1 + b2 * c2 + b3 * q2;
    };
    return Point{axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z)};
}

double middleTangent(double a, double b, double c)
{
    const double d = (b - c) * (b - c) + (a - b) * (a - b);
    // Below 1 the three values nearly coincide; returning b also avoids dividing by zero. For 0,
    // 10, 20, d is 200 and e is 600, giving about 13.33; when a equals c the result is b.
    const double e = (c - a) * (c - a) + d;
    if (e < 1.0)
        return b;
    return b + 0.5 * (c - a) * d / e;
}

} // namespace System::Interpolation
