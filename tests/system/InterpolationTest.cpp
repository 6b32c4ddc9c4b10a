#include "system/Interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace System::Interpolation;

// The x part of the normalised curve, to check solutions independently.
double bezierX(double p1, double p2, double t)
{
    const double s = 1.0 - t;
    return 3 * p1 * t * s * s + 3 * p2 * t * t * s + t * t * t;
}

struct BezierCase {
    double x0, x1, x2, x3, x;
    double expected; // NAN: check by evaluating the curve
};

class SolveBezierTime : public ::testing::TestWithParam<BezierCase> {};

TEST_P(SolveBezierTime, FindsTheParameter)
{
    const BezierCase& c = GetParam();
    const double t = solveBezierTime(c.x0, c.x1, c.x2, c.x3, c.x, 1e-6);
    if (!std::isnan(c.expected)) {
        EXPECT_NEAR(t, c.expected, 1e-9);
        return;
    }
    const double span = c.x3 - c.x0;
    const double p1 = std::clamp((c.x1 - c.x0) / span, 0.0, 1.0);
    const double p2 = std::clamp((c.x2 - c.x0) / span, 0.0, 1.0);
    const double target = std::clamp((c.x - c.x0) / span, 0.0, 1.0);
    EXPECT_NEAR(bezierX(p1, p2, t), target, 1e-6);
    EXPECT_GE(t, -1e-9);
    EXPECT_LE(t, 1 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, SolveBezierTime, ::testing::Values(
    BezierCase{5, 5, 5, 5, 5, 0.5},          // empty span
    BezierCase{10, 0, 0, 0, 3, 0.5},         // reversed span
    BezierCase{0, 0, 10, 10, 5, 0.5},        // straight line, halfway: first test passes
    BezierCase{0, 0, 10, 10, -4, 0.0},       // before the start
    BezierCase{0, 0, 10, 10, 14, 1.0},       // beyond the end
    BezierCase{0, 3.3333333333333335, 6.666666666666667, 10, 2.5, 0.25}, // linear in t
    BezierCase{0, 4, 2, 10, 3, NAN},         // ease curve, solved numerically
    BezierCase{100, 190, 110, 200, 160, NAN},
    BezierCase{0, -5, 15, 10, 7, NAN}));     // control values clamped into the span

TEST(SolveBezierTime, FlatSlopeStopsAtOnce)
{
    // p1 = p2 = 0: the slope at t = 0 is 0, so the start value comes back.
    EXPECT_EQ(solveBezierTime(0, 0, 0, 1, 0.0, 1e-12), 0.0);
}

void expectPoint(const Point& p, double x, double y, double z, double tolerance = 1e-12)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

TEST(SplinePoint, CoincidentEndsGiveTheStart)
{
    const Point p0{-3, 1, 2}, p1{4, 5, 6}, p3{9, 9, 9};
    for (double t : {0.0, 0.3, 0.5, 1.0})
        expectPoint(splinePoint(t, p0, p1, p1, p3), 4, 5, 6);
}

TEST(SplinePoint, EndsAreExact)
{
    const Point p0{0, 0, 0}, p1{1, 2, 0}, p2{4, -1, 3}, p3{5, 5, 5};
    expectPoint(splinePoint(0.0, p0, p1, p2, p3), 1, 2, 0);
    expectPoint(splinePoint(1.0, p0, p1, p2, p3), 4, -1, 3);
}

TEST(SplinePoint, EvenPointsOnALineStayOnItInOrder)
{
    const Point p0{0, 0, 0}, p1{1, 0, 0}, p2{2, 0, 0}, p3{3, 0, 0};
    double previous = 1.0;
    for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const Point p = splinePoint(t, p0, p1, p2, p3);
        EXPECT_GT(p.x, previous);
        EXPECT_LT(p.x, 2.0);
        EXPECT_EQ(p.y, 0.0);
        previous = p.x;
    }
    expectPoint(splinePoint(0.5, p0, p1, p2, p3), 1.5, 0, 0);
}

TEST(SplinePoint, MatchesTheControlPointFormula)
{
    // r = 5, u = 1, w = 2 (lengths of the three segments).
    const Point p0{-3, -4, 0}, p1{0, 0, 0}, p2{1, 0, 0}, p3{1, 2, 0};
    const double r = 5, u = 1, w = 2;
    const double c1x = 0 + (r * 1 + u * 3) / (2 * (u + r));
    const double c1y = 0 + (r * 0 + u * 4) / (2 * (u + r));
    const double c2x = 1 - (u * 0 + w * 1) / (2 * (w + u));
    const double c2y = 0 - (u * 2 + w * 0) / (2 * (w + u));
    const double t = 0.4, a = 0.6;
    const double x = a * a * a * 0 + 3 * a * a * t * c1x + 3 * a * t * t * c2x + t * t * t * 1;
    const double y = 3 * a * a * t * c1y + 3 * a * t * t * c2y;
    expectPoint(splinePoint(t, p0, p1, p2, p3), x, y, 0);
}

TEST(SplinePoint, MissingNeighboursAreCoincident)
{
    // The first and last segments of a path repeat their end point.
    const Point p1{0, 0, 0}, p2{2, 2, 0};
    const Point mid = splinePoint(0.5, p1, p1, p2, p2);
    expectPoint(mid, 1, 1, 0);
}

struct TangentCase {
    double a, b, c, expected;
};

class MiddleTangent : public ::testing::TestWithParam<TangentCase> {};

TEST_P(MiddleTangent, Value)
{
    const TangentCase& c = GetParam();
    EXPECT_NEAR(middleTangent(c.a, c.b, c.c), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, MiddleTangent, ::testing::Values(
    TangentCase{7, 7, 7, 7},
    TangentCase{0, 10, 20, 10 + 0.5 * 20 * 200 / 600},
    TangentCase{0, 0.3, 0.5, 0.3},                      // e below 1 keeps b
    TangentCase{0, 10, 0, 10},                          // peak: c - a = 0
    TangentCase{20, 10, 0, 10 - 0.5 * 20 * 200 / 600}));

TEST(CubicBezier, EndsControlsAndMiddle)
{
    const struct {
        double p0, p1, p2, p3, t, expected;
    } table[] = {
        {2, 5, 7, 9, 0, 2},       // the start value at 0
        {2, 5, 7, 9, 1, 9},       // the end value at 1
        {0, 0, 1, 1, 0.5, 0.5},   // symmetric controls meet halfway
        {0, 1, 1, 0, 0.5, 0.75},  // 3/8 + 3/8 of the raised controls
        {1, 1, 1, 1, 0.3, 1},     // a constant stays constant
    };
    for (const auto& row : table)
        EXPECT_NEAR(cubicBezier(row.p0, row.p1, row.p2, row.p3, row.t), row.expected, 1e-12);
}

} // namespace
