/*
 * Places a handle on the control in pixels and answers whether a pixel lies on it. layout maps the
 * normalised points to screenPoints, then adjusts them by kind: thin polygons are widened, crowded
 * corners pushed away from their neighbours, and axis handles brought to a size that does not
 * follow the zoom. hitTest reads only kind and screenPoints, so layout has to run first, and again
 * after the centre or scale changes. The normalised points stay untouched, so a new layout starts
 * from the same input.
 */
#include "anchor/AnchorItem.h"

#include <algorithm>
#include <cmath>

namespace Anchor {

namespace {

// A polygon whose centre comes this close to its outline is widened so that
// it can still be hit.
constexpr float PolygonVertexMargin = 1.0f;
// Half of PolygonMinimumSide: a strip whose centre is 8 pixels from both long sides is already 16
// wide.
constexpr float PolygonEdgeMargin = 8.0f;
constexpr float PolygonMinimumSide = 16.0f;
// Corner handles are kept this far from their neighbours.
constexpr float CornerMinimumDistance = 16.0f;
// Pixel length of an axis handle, as a share of one world unit's length.
constexpr float AxisHandleLength = 40.0f;
// An axis handle seen end-on, shorter than this on screen, shows no
// direction to drag along: it is neither drawn nor hit.
constexpr float AxisHandleShortest = 4.0f;

float length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// Distance of a point from the infinite line through a and b.
float lineDistance(const Point2& p, const Point2& a, const Point2& b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float l = length(dx, dy);
    // Two equal points leave no direction and would divide by zero, so the distance to the point
    // itself is used.
    if (l <= 0.0f)
        return length(p[0] - a[0], p[1] - a[1]);
    return std::fabs((p[0] - a[0]) * dy - (p[1] - a[1]) * dx) / l;
}

// Replaces a thin outline by a rectangle aligned with its longest edge. A 100 by 4 strip has its
// centre 2 pixels from the long sides, so it becomes 100 by 16; a 100 by 40 one is left alone.
void fitPolygon(std::vector<Point2>& points, float cx, float cy)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    const Point2 centre{cx, cy};
    bool thin = false;
    float longest = 0.0f;
    size_t longestEdge = 0;
    for (size_t i = 0; i < n; ++i) {
        // Edge i ends at point i. Adding n before the modulo keeps the unsigned index from
        // wrapping at i = 0, where the edge comes from the last point.
        const Point2& a = points[(i + n - 1) % n];
        const Point2& b = points[i];
        if (length(b[0] - centre[0], b[1] - centre[1]) < PolygonVertexMargin ||
            lineDistance(centre, a, b) < PolygonEdgeMargin)
            thin = true;
        const float l = length(b[0] - a[0], b[1] - a[1]);
        if (l > longest) {
            longest = l;
            longestEdge = i;
        }
    }
    if (!thin)
        return;
    const float half = PolygonMinimumSide / 2.0f;
    // When no edge reaches even one pixel there is no usable direction, so an upright 16 pixel
    // square takes the outline's place.
    if (longest < 1.0f) {
        points = {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
        return;
    }
    // The frame of the longest edge: u along it, v across.
    const Point2& a = points[(longestEdge + n - 1) % n];
    const Point2& b = points[longestEdge];
    const float ux = (b[0] - a[0]) / longest, uy = (b[1] - a[1]) / longest;
    const float vx = -uy, vy = ux;
    float minU = 0, maxU = 0, minV = 0, maxV = 0;
    for (size_t i = 0; i < n; ++i) {
        const float px = points[i][0] - cx, py = points[i][1] - cy;
        const float u = px * ux + py * uy, v = px * vx + py * vy;
        if (i == 0) {
            minU = maxU = u;
            minV = maxV = v;
        } else {
            minU = std::min(minU, u), maxU = std::max(maxU, u);
            minV = std::min(minV, v), maxV = std::max(maxV, v);
        }
    }
    // Grows a short range about its own middle: -2 to 2 becomes -8 to 8, while -50 to 50 stays.
    auto widen = [half](float& low, float& high) {
        if (high - low < PolygonMinimumSide) {
            const float mid = (low + high) / 2.0f;
            low = mid - half;
            high = mid + half;
        }
    };
    widen(minU, maxU);
    widen(minV, maxV);
    auto at = [&](float u, float v) { return Point2{cx + u * ux + v * vx, cy + u * uy + v * vy}; };
    points = {at(minU, minV), at(maxU, minV), at(maxU, maxV), at(minU, maxV)};
}

} // namespace

void AnchorItem::layout(float cx, float cy, float sx, float sy)
{
    screenPoints.clear();
    for (const Point2& p : points)
        screenPoints.push_back({cx + p[0] * sx, cy + p[1] * sy});
    auto updateCentre = [this] {
        centerX = centerY = 0.0f;
        if (screenPoints.empty())
            return;
        for (const Point2& p : screenPoints)
            centerX += p[0], centerY += p[1];
        centerX /= float(screenPoints.size());
        centerY /= float(screenPoints.size());
    };
    // The mean is taken before the fitting below, so the centre stays that of the projected points
    // even when some are moved.
    updateCentre();
    switch (kind) {
    case KindPolygon:
        fitPolygon(screenPoints, centerX, centerY);
        radius = 0.0f;
        for (const Point2& p : screenPoints)
            radius = std::max(radius, length(p[0] - centerX, p[1] - centerY));
        break;
    case KindCorner:
        if (screenPoints.size() >= 3) {
            const Point2 corner = screenPoints[0];
            float moveX = 0.0f, moveY = 0.0f;
            for (size_t i = 1; i < 3; ++i) {
                const float dx = corner[0] - screenPoints[i][0], dy = corner[1] - screenPoints[i][1];
                const float d = length(dx, dy);
                if (d < CornerMinimumDistance && d > 0.0f) {
                    // Half of the missing distance, because the neighbour's own handle moves the
                    // other half: 10 pixels apart, both shift by 3 and end 16 apart.
                    const float shift = 0.5f * (CornerMinimumDistance - d);
                    moveX += dx / d * shift;
                    moveY += dy / d * shift;
                }
            }
            screenPoints[0] = {corner[0] + moveX, corner[1] + moveY};
        }
        break;
    case KindLine:
        if (screenPoints.size() >= 3) {
            const Point2 start = screenPoints[0];
            // The third point gives the pixels per world unit; dividing by it leaves the axis as
            // many pixels long as it is world units long. Start (100, 100), end (180, 100) and
            // third point (102, 100) give u = 2, an end at (140, 100) and handleA[0] = 40 / 40 =
            // 1.
            const float u = length(screenPoints[2][0] - start[0], screenPoints[2][1] - start[1]);
            if (u > 0.0f)
                screenPoints[1] = {start[0] + (screenPoints[1][0] - start[0]) / u,
                                   start[1] + (screenPoints[1][1] - start[1]) / u};
            else
                screenPoints[1] = start;
            const float l = length(screenPoints[1][0] - start[0], screenPoints[1][1] - start[1]);
            // Grows as the axis turns toward the viewer: a handle foreshortened to 20 pixels
            // stores 2.
            handleA = {l > 0.0f ? AxisHandleLength / l : 0.0f, 0.0f, 0.0f, 0.0f};
            if (l < AxisHandleShortest)
                flags |= FlagNeverDrawn | FlagNeverHit;
        }
        break;
    default:
        break;
    }
}

// Flags are not consulted, so honouring FlagNeverHit is up to the caller. Kinds without a case,
// such as crosses and polylines, are never hit.
bool AnchorItem::hitTest(int32_t x, int32_t y) const
{
    const float fx = float(x), fy = float(y);
    // A missing point counts as a miss, so a handle that has not been laid out is not hit.
    auto within = [&](size_t i, float r) {
        if (screenPoints.size() <= i)
            return false;
        const float dx = screenPoints[i][0] - fx, dy = screenPoints[i][1] - fy;
        return dx * dx + dy * dy <= r * r;
    };
    switch (kind) {
    case KindImage:
        // Needs the first point up and left of the second in pixels; a negative sy in layout would
        // swap them in y and leave nothing to hit.
        return screenPoints.size() >= 2 && fx >= screenPoints[0][0] && fx <= screenPoints[1][0] &&
               fy >= screenPoints[0][1] && fy <= screenPoints[1][1];
    case KindLine:
        return within(1, 5.0f);
    case KindCorner:
        return !screenPoints.empty() && std::fabs(screenPoints[0][0] - fx) <= 6.0f &&
               std::fabs(screenPoints[0][1] - fy) <= 6.0f;
    case KindFilterPoint:
        return within(0, 20.0f);
    case KindItemPoint:
        return within(0, 10.0f);
    case KindPoint:
        return within(0, 36.0f);
    case KindPolygon: {
        // Non-zero winding, the closing edge first.
        const size_t n = screenPoints.size();
        // Counts edges crossing the row to the right of the pixel. The half-open y tests count a
        // corner shared by two edges once and skip level edges, which would divide by zero. For
        // the square (0, 0), (10, 0), (10, 10), (0, 10) and pixel (5, 5), only the edge at x = 10
        // counts, so winding is 1.
        int winding = 0;
        for (size_t i = 0; i < n; ++i) {
            const Point2& p = screenPoints[(i + n - 1) % n];
            const Point2& q = screenPoints[i];
            auto crossesRight = [&] { return p[0] + (fy - p[1]) * (q[0] - p[0]) / (q[1] - p[1]) > fx; };
            if (p[1] <= fy && fy < q[1] && crossesRight())
                ++winding;
            else if (q[1] <= fy && fy < p[1] && crossesRight())
                --winding;
        }
        return winding != 0;
    }
    default:
        return false;
    }
}

} // namespace Anchor
