/*
 * Builds the handles of a preview frame from points in space. Some builders take local points and
 * run them through transform, others take clip-space points; what is not in front of the near side
 * is dropped or, for polygons, cut off, and the rest is divided by w and stored in a new item. The
 * items live in a vector, so a returned reference holds only until the next handle is appended,
 * and callers must fill in further fields before that.
 */
#include "anchor/AnchorList.h"

namespace Anchor {

namespace {

// The record the builders hand back when nothing was appended; it is reset
// before every use, and only the render thread that builds anchors writes
// into it.
AnchorItem& scratch()
{
    thread_local AnchorItem item;
    item = AnchorItem();
    return item;
}

// For a point that passed isInFront, w cannot be 0, since w / z is above 1.
Point2 divided(const Vector4& p)
{
    return {p[0] / p[3], p[1] / p[3]};
}

AnchorItem& pushPoint(AnchorList& list, int32_t kind, const std::shared_ptr<Edit::Object>& object,
                      const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y, float z,
                      const Matrix4& matrix, uint32_t flags)
{
    const Vector4 p = transform(matrix, x, y, z);
    if (!isInFront(p))
        return scratch();
    AnchorItem& item = list.items.emplace_back(kind, flags | FlagInteractive, object, effect, targetId);
    item.points.push_back(divided(p));
    return item;
}

// The signed distance of a clip-space point from the near side.
float nearDistance(const Vector4& p)
{
    // z = 1, w = 4 gives 3; z = 4, w = 4 gives 0, right on the boundary.
    return p[3] / p[2] - 1.0f;
}

} // namespace

// owner has to read the member through this->, as the parameter of the same name has been moved
// from by then. It also relies on effect being declared before owner in the struct, because
// members are initialised in that order.
AnchorItem::AnchorItem(int32_t kind, uint32_t flags, std::shared_ptr<Edit::Object> object,
                       std::shared_ptr<Effect::EffectBase> effect, int32_t targetId)
    : kind(kind), object(std::move(object)), effect(std::move(effect)), targetId(targetId), flags(flags),
      owner(this->effect.get())
{
}

bool isInFront(const Vector4& p)
{
    // Strict, so a point on the boundary is rejected; so is z = w = 0, whose NaN compares false.
    return nearDistance(p) > 0.0f;
}

Vector4 transform(const Matrix4& m, float x, float y, float z)
{
    Vector4 out{};
    // The point's own w is taken as 1, so the last row is added whole: an identity matrix with
    // m[12] = 5 takes (2, 0, 0) to (7, 0, 0, 1).
    for (size_t c = 0; c < 4; ++c)
        out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return out;
}

AnchorItem& pushPointAnchor8(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                             float z, const Matrix4& matrix, uint32_t flags)
{
    return pushPoint(list, KindPoint, object, effect, targetId, x, y, z, matrix, flags);
}

AnchorItem& pushPointAnchor6(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                             float z, const Matrix4& matrix, uint32_t flags)
{
    return pushPoint(list, KindFilterPoint, object, effect, targetId, x, y, z, matrix, flags);
}

AnchorItem& pushPointAnchor7(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                             float z, const Matrix4& matrix, uint32_t flags)
{
    return pushPoint(list, KindItemPoint, object, effect, targetId, x, y, z, matrix, flags);
}

AnchorItem& pushPolygonAnchor(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                              const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId,
                              const std::array<Vector4, 4>& corners, const Matrix4& matrix, uint32_t flags)
{
    std::array<Vector4, 4> t;
    for (size_t i = 0; i < 4; ++i)
        t[i] = transform(matrix, corners[i][0], corners[i][1], corners[i][2]);
    std::vector<Vector4> clipped;
    // Keeps the corners in front and adds a point where an edge changes sides. One corner behind
    // turns four points into five, two adjacent ones leave four, three leave a triangle.
    for (size_t i = 0; i < 4; ++i) {
        const Vector4& p = t[i];
        const Vector4& q = t[(i + 1) % 4];
        const float dp = nearDistance(p), dq = nearDistance(q);
        if (dp > 0)
            clipped.push_back(p);
        if ((dp > 0 && dq <= 0) || (dp <= 0 && dq > 0)) {
            // The share of the way from p to q: dp = 3 and dq = -1 give 0.75. The condition above
            // keeps dp and dq apart, so the divisor is not 0.
            const float f = dp / (dp - dq);
            Vector4 cut;
            for (size_t c = 0; c < 4; ++c)
                cut[c] = p[c] - (p[c] - q[c]) * f;
            clipped.push_back(cut);
        }
    }
    if (clipped.size() < 3)
        return scratch();
    AnchorItem& item = list.items.emplace_back(KindPolygon, flags | FlagInteractive, object, effect, targetId);
    for (const Vector4& p : clipped)
        item.points.push_back(divided(p));
    // Either snap flag is enough. The corners come from t, before the cut, so points made by
    // cutting never become snap points; the z comparison is exact, without tolerance.
    if (flags & FlagSnapPoints) {
        const Vector4 origin = transform(matrix, 0, 0, 0);
        for (const Vector4& p : t)
            if (p[2] == origin[2])
                item.extraPoints.push_back(divided(p));
    }
    return item;
}

AnchorItem& pushProjectedCrossAnchor(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                     const std::shared_ptr<Effect::EffectBase>& effect, float x, float y, float z,
                                     const Matrix4& matrix, uint32_t flags)
{
    const Vector4 p = transform(matrix, x, y, z);
    if (!isInFront(p))
        return scratch();
    // Unlike pushPoint, this does not add FlagInteractive, and hitTest has no case for a cross.
    AnchorItem& item = list.items.emplace_back(KindCross, flags, object, effect, 0);
    item.points.push_back(divided(p));
    if (flags & FlagSnapPoints) {
        const Vector4 origin = transform(matrix, 0, 0, 0);
        if (p[2] == origin[2])
            item.extraPoints.push_back(divided(p));
    }
    return item;
}

AnchorItem& pushCrossAnchor(AnchorList& list, const void* owner, const Vector4& position, const float* color)
{
    if (!isInFront(position))
        return scratch();
    AnchorItem& item = list.items.emplace_back(color ? KindColorCross : KindCross, 0, nullptr, nullptr, 0);
    // The constructor derived owner from the null effect, so the caller's grouping pointer must be
    // set afterwards.
    item.owner = owner;
    if (color)
        item.color = {color[0], color[1], color[2], color[3]};
    item.points.push_back(divided(position));
    return item;
}

AnchorItem& pushPointAnchor12(AnchorList& list, const void* owner, const Vector4& position)
{
    if (!isInFront(position))
        return scratch();
    AnchorItem& item = list.items.emplace_back(KindPathMarker, 0, nullptr, nullptr, 0);
    item.owner = owner;
    item.points.push_back(divided(position));
    return item;
}

// Splits the path wherever a point is not in front: with the third of five points behind, two
// items of two points each are appended. A non-null color must point to four floats, which are
// copied into each item.
void pushPolylineAnchors(AnchorList& list, const void* owner, const std::vector<Vector4>& points, const float* color)
{
    std::vector<Point2> run;
    auto endRun = [&] {
        if (run.size() >= 2) {
            AnchorItem& item = list.items.emplace_back(color ? KindColorPolyline : KindPolyline, 0, nullptr, nullptr, 0);
            item.owner = owner;
            if (color)
                item.color = {color[0], color[1], color[2], color[3]};
            item.points = std::move(run);
        }
        // Also discards a single leftover point, and gives the moved-from vector a known empty
        // state before it is filled again.
        run.clear();
    };
    for (const Vector4& p : points) {
        if (isInFront(p))
            run.push_back(divided(p));
        else
            endRun();
    }
    // The loop ends a run only at a rejected point, so a path that finishes in front still has its
    // last run pending here.
    endRun();
}

} // namespace Anchor
