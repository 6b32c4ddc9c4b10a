#pragma once

// Curve helpers shared by the time-control curves, the random movement and
// the scripts' interpolation function. They run per frame and per parameter
// while rendering: pure double arithmetic, no state, no allocation.
namespace System::Interpolation {

struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The value at t of the cubic Bezier with the end values p0 and p3 and the
// control values p1 and p2.
double cubicBezier(double p0, double p1, double p2, double p3, double t);

// The parameter t at which the x part of the cubic Bezier from x0 to x3 with
// the control values x1 and x2 reaches x. The target and the control values
// are normalised to the span and clamped to it, so a target outside the span
// gives the nearer end; an empty or reversed span gives 0.5. Newton's method
// stops below the tolerance, on a flat slope, or after 64 steps.
double solveBezierTime(double x0, double x1, double x2, double x3, double x, double tolerance);

// The point at t on the curve from p1 to p2 whose tangents come from the
// neighbours p0 and p3, weighted by the segment lengths so that uneven
// spacing does not overshoot. p1 when p1 and p2 coincide.
Point splinePoint(double t, const Point& p0, const Point& p1, const Point& p2, const Point& p3);

// The control value next to the middle value b of three consecutive values,
// so that a curve through a, b and c has no kink at b.
double middleTangent(double a, double b, double c);

} // namespace System::Interpolation
