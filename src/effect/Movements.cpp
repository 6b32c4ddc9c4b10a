/*
 * Computes a number item's value at a moment for each kind of movement. Kinds that follow the
 * sections use the section's index and time directly. The time-controlled kinds pass the overall
 * progress through the item's time curve, measure the path through the item's linked group, and
 * look up the segment in which that share of the length falls. Their getValue and
 * getCurrentSegment work from the same lengths and so agree on the segment. No result is kept
 * between calls, which lets render threads share one instance.
 */
#include "effect/Movements.h"

#include "system/HashRandom.h"

#include <algorithm>
#include <cmath>

#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "render/RenderObjectContext.h"
#include "system/Interpolation.h"

namespace Effect {

namespace {

constexpr double ExtendNear = 1.6666666666666667;
constexpr double ExtendFar = 0.3333333333333333;
// Smallest divisor for sums of distances: where points coincide the numerator is 0 too, and the
// tangent becomes 0 instead of 0/0.
constexpr double TangentFloor = 0.0001;

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

Point3 operator-(const Point3& a, const Point3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double distance(const Point3& a, const Point3& b)
{
    const Point3 d = a - b;
    return std::hypot(d.x, d.y, d.z);
}

// The two-point extension past an end: 5/3 near - next + 1/3 far.
Point3 extend(const Point3& near, const Point3& next, const Point3& far)
{
    // The weights add up to 1, so moving all points moves the result equally. Evenly spaced points
    // 0, 10 and 20 give about -3.33, a third of a step outside; when far equals near, the result
    // is next mirrored at near.
    return {ExtendNear * near.x - next.x + ExtendFar * far.x, ExtendNear * near.y - next.y + ExtendFar * far.y,
            ExtendNear * near.z - next.z + ExtendFar * far.z};
}

// The item and its two partners of a linked group: point k in 3-D.
struct Coordinates {
    const EffectItemNumber& item;
    const EffectItemNumber& first;
    const EffectItemNumber& second;

    // Keeps references only, so the item and its partners must outlive this object. The item's own
    // value is x; the partners in y and z influence results only through distances.
    explicit Coordinates(const EffectItemNumber& item)
        : item(item), first(item.getGroupMember(1)), second(item.getGroupMember(2))
    {
    }

    Point3 point(int32_t k) const { return {item.getPointValue(k), first.getPointValue(k), second.getPointValue(k)}; }
};

// The straight-line formula with optional easing at the first and last
// sections: a cubic Bezier whose inner control values are the ends (eased)
// or the midpoint.
double linearValue(double a, double b, double p, bool easeIn, bool easeOut)
{
    // Needed as a case of its own: a Bezier with both inner values at the midpoint is not a
    // straight line in p.
    if (!easeIn && !easeOut)
        return a + (b - a) * p;
    // From 0 to 10 with easing at the start, the inner values are 0 and 5, and half the time
    // reaches only 3.125.
    const double m = (a + b) * 0.5;
    return System::Interpolation::cubicBezier(a, easeIn ? a : m, easeOut ? b : m, b, p);
}

// The segment that a share t of the whole length reaches, and how far into
// it: a tie stays in the earlier segment at its end; past the end, the last
// segment beyond 1.
void findSegment(const std::vector<double>& lengths, double t, int32_t& segment, double& local)
{
    // One segment or none needs no search: t passes through unchanged, also outside 0..1 and for a
    // path without length.
    if (lengths.size() < 2) {
        segment = 0;
        local = t;
        return;
    }
    double total = 0.0;
    for (double d : lengths)
        total += d;
    // The distance still to go. For lengths 10 and 30 and t = 0.5 it starts at 20; the first
    // segment uses up 10, and the other 10 lie a third of the way into segment 1.
    double a = total * t;
    for (size_t k = 0; k < lengths.size(); ++k) {
        if (lengths[k] >= a) {
            segment = static_cast<int32_t>(k);
            // A segment without length can be reached here, when nothing is left to go; its start
            // is taken rather than 0/0.
            local = lengths[k] == 0.0 ? 0.0 : a / lengths[k];
            return;
        }
        a -= lengths[k];
    }
    segment = static_cast<int32_t>(lengths.size()) - 1;
    const double last = lengths.back();
    // What is left lies beyond the end: with lengths 10 and 30, t = 1.25 leaves 10 and gives
    // 1.333, so the movement runs on past its last point.
    local = last == 0.0 ? 1.0 : 1.0 + a / last;
}

// The prefix sums of the segment lengths over their total, for the interior
// points; empty when there are none or the path has no length.
void prefixPositions(std::vector<double>& out, const std::vector<double>& lengths)
{
    out.clear();
    if (lengths.size() < 2)
        return;
    double total = 0.0;
    for (double d : lengths)
        total += d;
    if (total == 0.0)
        return;
    double sum = 0.0;
    // The last segment is left out, as its end is the end of the path and no middle point. Lengths
    // 10 and 30 give the single position 0.25.
    for (size_t k = 0; k + 1 < lengths.size(); ++k) {
        sum += lengths[k];
        out.push_back(sum / total);
    }
}

// Segment lengths of the polyline, the first and last doubled by the easing
// flags (so that easing spends more of the time there).
std::vector<double> linearSpeedLengths(const EffectItemNumber& item)
{
    const Coordinates coordinates(item);
    const auto n = static_cast<int32_t>(item.values.size());
    std::vector<double> lengths;
    // The empty list makes findSegment choose segment 0.
    if (n < 2)
        return lengths;
    lengths.reserve(static_cast<size_t>(n - 1));
    for (int32_t k = 0; k + 1 < n; ++k)
        lengths.push_back(distance(coordinates.point(k + 1), coordinates.point(k)));
    // Two segments of 10 become 20 and 10, so the first takes two thirds of the progress instead
    // of half.
    if (item.flags & EffectItemNumber::FlagAccelerate)
        lengths.front() *= 2.0;
    if (item.flags & EffectItemNumber::FlagDecelerate)
        lengths.back() *= 2.0;
    return lengths;
}

// The records of the constant-speed curve: every point once, the ends
// doubled and then extended outwards, and each record's distance to the next.
struct SpeedPath {
    std::vector<Point3> records;
    std::vector<double> distances;
    std::vector<double> segments; // between real points

    // Needs an item of at least two values, since records[3] does not exist otherwise; the callers
    // return early for shorter ones.
    explicit SpeedPath(const EffectItemNumber& item)
    {
        const Coordinates coordinates(item);
        const auto n = static_cast<int32_t>(item.values.size());
        records.reserve(static_cast<size_t>(n) + 2);
        // Record k + 1 holds point k. The records for -1 and n only reserve the places of the two
        // extensions.
        for (int32_t k = -1; k <= n; ++k)
            records.push_back(coordinates.point(k));
        const Point3 storedFirst = records[0];
        const size_t last = records.size() - 1;
        records[0] = extend(records[1], records[2], records[3]);
        // With two values, records[last - 3] is records[0], which the line above has just
        // overwritten; the stored copy keeps one extension from being built on the other.
        records[last] = extend(records[last - 1], records[last - 2], n == 2 ? storedFirst : records[last - 3]);
        distances.resize(records.size(), 0.0);
        for (size_t k = 0; k + 1 < records.size(); ++k)
            distances[k] = distance(records[k + 1], records[k]);
        // Leaves out the distances to the extended ends: they shape the curve there but take no
        // share of the progress.
        for (int32_t j = 1; j <= n - 1; ++j)
            segments.push_back(distances[static_cast<size_t>(j)]);
    }
};

} // namespace

NoMove::NoMove() : MovementBase(L"移動無し", 1, -1, -1, 0, true, true, false) {}

double NoMove::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime&,
                        const Render::RenderObjectContext&) const
{
    return item.getPointValue(0);
}

MovieRange::MovieRange() : MovementBase(L"再生範囲", 2, -1, -1, 0, true, false, false) {}

double MovieRange::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime&,
                            const Render::RenderObjectContext&) const
{
    // The second value is not read here; the result is the first one at every moment.
    return item.getPointValue(0);
}

LinearMove::LinearMove() : MovementBase(L"直線移動", -1, 0, 0, 0, true, true, false) {}

double LinearMove::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                            const Render::RenderObjectContext&) const
{
    const int32_t i = section.index;
    const double a = item.getPointValue(i);
    const double b = item.getPointValue(i + 1);
    // Easing belongs to the object's outer ends: the first section can start slowly and the last
    // can end slowly, and a single section may do both.
    const bool easeIn = (item.flags & EffectItemNumber::FlagAccelerate) && i == 0;
    const bool easeOut = (item.flags & EffectItemNumber::FlagDecelerate) && i == section.count - 1;
    // Multiplies before dividing, whereas linearValue is given the divided share, so the two can
    // differ in the last digits.
    if (!easeIn && !easeOut)
        return a + (b - a) * section.time / section.length;
    return linearValue(a, b, section.time / section.length, easeIn, easeOut);
}

LinearSpeed::LinearSpeed() : MovementBase(L"直線移動(時間制御)", -1, 0, 0, 0, false, true, true) {}

double LinearSpeed::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                             const Render::RenderObjectContext&) const
{
    const std::vector<double> lengths = linearSpeedLengths(item);
    int32_t segment;
    double local;
    // The segment comes from the distance covered and not from section.index, so long segments
    // take more of the progress than short ones.
    findSegment(lengths, item.applyTimeCurve(section.progress), segment, local);
    const bool easeIn = (item.flags & EffectItemNumber::FlagAccelerate) && segment == 0;
    const bool easeOut = (item.flags & EffectItemNumber::FlagDecelerate) && segment == section.count - 1;
    return linearValue(item.getPointValue(segment), item.getPointValue(segment + 1), local, easeIn, easeOut);
}

int32_t LinearSpeed::getCurrentSegment(const EffectItemNumber& item, const Render::ObjectSectionTime& section) const
{
    int32_t segment;
    double local;
    findSegment(linearSpeedLengths(item), item.applyTimeCurve(section.progress), segment, local);
    return segment;
}

void LinearSpeed::getPointPositions(std::vector<double>& out, const Edit::Object&, const EffectItemNumber& item) const
{
    out.clear();
    // Without middle points there is nothing to report.
    if (item.values.size() < 3)
        return;
    prefixPositions(out, linearSpeedLengths(item));
}

InterpolationMove::InterpolationMove() : MovementBase(L"補間移動", -1, 1, 1, -1, true, true, false) {}

double InterpolationMove::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                                   const Render::RenderObjectContext& context) const
{
    // The value runs from q1 to q2, the ends of the current section; q0 and q3 only set the slopes
    // there.
    const Coordinates coordinates(item);
    const int32_t i = section.index;
    const int32_t count = section.count;
    Point3 q0 = coordinates.point(i - 1);
    Point3 q1 = coordinates.point(i);
    Point3 q2 = coordinates.point(i + 1);
    Point3 q3 = coordinates.point(i + 2);
    // In a single section both ends are extended, and q3 has to be built from the stored
    // neighbour, not from the extension that replaces q0.
    const Point3 storedQ0 = q0;
    // Without the flag the curve is extended outwards and passes the end at speed. With it the
    // stored neighbour stays; where that equals q1, d0 and the tangent t1 are 0 and the movement
    // starts from rest.
    if (i <= 0 && !(item.flags & EffectItemNumber::FlagAccelerate))
        q0 = extend(q1, q2, q3);
    if (i >= count - 1 && !(item.flags & EffectItemNumber::FlagDecelerate))
        q3 = extend(q2, q1, storedQ0);

    // Neighbouring sections set the pace at the points, so that the speed
    // does not jump where a long section meets a short one.
    const double h = section.length;
    // Where there is no neighbour, or no object to ask, it counts as being as long as this
    // section.
    double before = h;
    double after = h;
    if (context.object && count > 1) {
        const Edit::Object& object = *context.object;
        // The frame at which boundary k lies. Section starts are offsets from the object's start:
        // an object from 100 to 200 with starts 30 and 60 has the boundaries 100, 130, 160 and
        // 200.
        auto boundary = [&object](int32_t k) {
            const auto n = static_cast<int32_t>(object.sectionStarts.size());
            if (k <= 0)
                return object.start;
            if (k > n)
                return object.end;
            return object.start + object.sectionStarts[static_cast<size_t>(k - 1)];
        };
        if (i > 0)
            before = boundary(i) - boundary(i - 1);
        if (i < count - 1)
            after = boundary(i + 2) - boundary(i + 1);
    }
    const double u = section.time / h;
    // An equally long neighbour gives 0.375. For a section of 30 after one of 90 it is 0.1875, so
    // the short section sets out slowly, at a pace nearer to the long one's. The floor of 1 keeps
    // the divisor from being zero.
    const double k0 = 0.75 * h / std::max(h + before, 1.0);
    const double k1 = 0.75 * h / std::max(h + after, 1.0);
    const double s = System::Interpolation::cubicBezier(0.0, k0, 1.0 - k1, 1.0, u);

    const double d0 = distance(q1, q0);
    const double d1 = distance(q2, q1);
    const double d2 = distance(q3, q2);
    // Each difference is weighted by the other segment's length, so the shorter segment counts for
    // more. On one axis, points 0, 10 and 40 give (10 * 30 + 30 * 10) / 40 = 15, where a plain
    // mean gives 20.
    const double t1 = (d0 * (q2.x - q1.x) + d1 * (q1.x - q0.x)) / std::max(d0 + d1, TangentFloor);
    const double t2 = (d1 * (q3.x - q2.x) + d2 * (q2.x - q1.x)) / std::max(d1 + d2, TangentFloor);
    // A third of the tangent is the distance from an end to its inner control value. The curve
    // meets q1 and q2 exactly, so adjoining sections join without a jump.
    return System::Interpolation::cubicBezier(q1.x, q1.x + t1 / 3.0, q2.x - t2 / 3.0, q2.x, s);
}

InterpolationSpeed::InterpolationSpeed() : MovementBase(L"補間移動(時間制御)", -1, -1, -1, -1, false, true, true) {}

double InterpolationSpeed::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                                    const Render::RenderObjectContext&) const
{
    // SpeedPath cannot be built from fewer than two values.
    if (item.values.size() < 2)
        return item.getPointValue(0);
    const SpeedPath path(item);
    int32_t j;
    double u;
    findSegment(path.segments, item.applyTimeCurve(section.progress), j, u);
    // Record 0 is the extension before the first point, so segment j runs from record j + 1 to j +
    // 2, and j + 3 still exists for the last segment.
    const auto at = static_cast<size_t>(j);
    const Point3& q0 = path.records[at];
    const Point3& q1 = path.records[at + 1];
    const Point3& q2 = path.records[at + 2];
    const Point3& q3 = path.records[at + 3];
    const double d0 = path.distances[at];
    const double d1 = path.distances[at + 1];
    const double d2 = path.distances[at + 2];
    // Here distances set the pace, not section lengths. Equal neighbours give 1/3 on both sides,
    // which makes s equal to u; a segment of 30 after one of 10 gives 0.5 and sets out faster.
    const double k0 = d1 / std::max(d0 + d1, TangentFloor) * 0.3333333333333333 * 2.0;
    const double k1 = d1 / std::max(d1 + d2, TangentFloor) * 0.3333333333333333 * 2.0;
    const double s = System::Interpolation::cubicBezier(0.0, k0, 1.0 - k1, 1.0, u);
    const double t1 = (d0 * (q2.x - q1.x) + d1 * (q1.x - q0.x)) / std::max(d0 + d1, TangentFloor);
    const double t2 = (d1 * (q3.x - q2.x) + d2 * (q2.x - q1.x)) / std::max(d1 + d2, TangentFloor);
    return System::Interpolation::cubicBezier(q1.x, q1.x + t1 / 3.0, q2.x - t2 / 3.0, q2.x, s);
}

int32_t InterpolationSpeed::getCurrentSegment(const EffectItemNumber& item,
                                              const Render::ObjectSectionTime& section) const
{
    if (item.values.size() < 2)
        return 0;
    const SpeedPath path(item);
    int32_t j;
    double u;
    findSegment(path.segments, item.applyTimeCurve(section.progress), j, u);
    return j;
}

void InterpolationSpeed::getPointPositions(std::vector<double>& out, const Edit::Object&,
                                           const EffectItemNumber& item) const
{
    out.clear();
    if (item.values.size() < 3)
        return;
    prefixPositions(out, SpeedPath(item).segments);
}

RandomMove::RandomMove() : MovementBase(L"ランダム移動", -1, -1, -1, 2, true, true, false)
{
    // The single parameter is the time from one random value to the next, in the units of
    // section.time.
    defaultParams = {15.0};
}

double RandomMove::randomUnit(int32_t seed, int64_t cell)
{
    // Depends on the seed and the cell number, with no running generator kept here, so frames can
    // be computed in any order.
    return static_cast<double>(System::HashRandom::value(System::HashRandom::step(System::HashRandom::seeding(seed, cell))));
}

double RandomMove::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                            const Render::RenderObjectContext& context) const
{
    // A parameter list of another size than the default's is ignored as a whole.
    const std::vector<double>& parameters =
        item.params.size() == defaultParams.size() ? item.params : defaultParams;
    // The interval comes from project files: a value that is no number or
    // out of range must not reach the integer conversion.
    const double parameter = parameters.empty() ? 15.0 : parameters.front();
    // Whole steps only: 7.9 counts as 7. Anything below 1, and a value that is not finite, ends as
    // a divisor of 1.
    const double interval = std::isfinite(parameter) ? std::trunc(std::clamp(parameter, -1e9, 1e9)) : 0.0;
    const double divisor = std::max(interval, 1.0);
    // The limit keeps the conversion to a 64-bit integer in range, with room for the cells e - 1
    // to e + 2. At time 40 and interval 15, e is 2 and c is about 0.667.
    const double cells = std::clamp(section.time / divisor, -1e15, 1e15);
    const double whole = std::trunc(cells);
    const auto e = static_cast<int64_t>(whole);
    const double c = cells - whole;

    const auto start = static_cast<uint32_t>(context.object ? context.object->start : 0);
    // Mixes in index, start frame and layer, so that items with the same seed move differently in
    // different places. Index 1, start 5 and layer 2 give 66818. Unsigned arithmetic lets large
    // values wrap without undefined behaviour.
    const uint32_t placement =
        (((static_cast<uint32_t>(context.index) << 8) ^ start) << 8) ^ static_cast<uint32_t>(context.layer);
    const auto seed = static_cast<int32_t>(static_cast<uint32_t>(item.getRandomSeed()) ^ placement);

    const double lo = item.getPointValue(0);
    // A single value leaves no range, and the result stays at that value.
    const double width = item.values.size() > 1 ? item.getPointValue(1) - lo : 0.0;
    auto value = [&](int64_t k) { return randomUnit(seed, k) * width + lo; };
    // The curve runs from v1 to v2, and the outer two only give the slopes. The next cell starts
    // from this cell's v2, so the value does not jump between cells.
    const double v0 = value(e - 1), v1 = value(e), v2 = value(e + 1), v3 = value(e + 2);
    const double c1 = System::Interpolation::middleTangent(v0, v1, v2);
    // The arguments run backwards because this control value is seen from v2 towards v1.
    const double c2 = System::Interpolation::middleTangent(v3, v2, v1);
    return System::Interpolation::cubicBezier(v1, c1, c2, v2, c);
}

bool RandomMove::canDrawTrajectory() const
{
    return false;
}

TeleportationMove::TeleportationMove() : MovementBase(L"瞬間移動", -1, -1, -1, -1, true, true, false) {}

double TeleportationMove::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                                   const Render::RenderObjectContext&) const
{
    // The point at the section's start holds for the entire section, and the value jumps at the
    // border.
    return item.getPointValue(section.index);
}

bool TeleportationMove::isPointValueUsed(const EffectItemNumber& item, int32_t index) const
{
    // The last point only closes the last section and is never shown: of three values, 0 and 1
    // take part.
    return index < static_cast<int32_t>(item.values.size()) - 1;
}

// The 2 has middle points ignored without offering the choice, as the formula reads just two
// values.
SpeedMove::SpeedMove() : MovementBase(L"移動量指定", -1, -1, -1, 2, true, true, false) {}

double SpeedMove::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                           const Render::RenderObjectContext&) const
{
    // The second value is an amount per unit of time, not a target: 100 with an amount of 2 is 160
    // at time 30.
    return item.getPointValue(0) + item.getPointValue(1) * section.time;
}

bool SpeedMove::isPointValueUsed(const EffectItemNumber&, int32_t index) const
{
    // Only the first value is a position; dragging an anchor must not alter the amount stored in
    // the second.
    return index == 0;
}

} // namespace Effect
