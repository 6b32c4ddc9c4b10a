#pragma once

#include "anchor/AnchorItem.h"

#include <optional>
#include <vector>

namespace Anchor {

// The handles of one preview frame. Filled by one render thread while the
// frame renders, then handed with the frame to the preview, which reads it
// on the main thread only.
class AnchorList {
public:
    std::vector<AnchorItem> items;

    void clear() { items.clear(); }
    size_t size() const { return items.size(); }
};

// Builders: each transforms its points by the matrix, appends one item and
// returns it. A point behind the camera appends nothing and returns a
// scratch item that belongs to no list, so that the caller's stores into it
// change nothing.

// A point handle of kind 8 (the other effects), 6 (filters) or 7 (setting
// items), interactive.
AnchorItem& pushPointAnchor8(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                             float z, const Matrix4& matrix, uint32_t flags);
AnchorItem& pushPointAnchor6(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                             float z, const Matrix4& matrix, uint32_t flags);
AnchorItem& pushPointAnchor7(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                             float z, const Matrix4& matrix, uint32_t flags);
// The outline of a quadrilateral (kind 9), cut at the near side; with the
// snap flags its corners level with the origin become snap points.
AnchorItem& pushPolygonAnchor(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                              const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId,
                              const std::array<Vector4, 4>& corners, const Matrix4& matrix, uint32_t flags);
// A cross (kind 2) at a local point.
AnchorItem& pushProjectedCrossAnchor(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                     const std::shared_ptr<Effect::EffectBase>& effect, float x, float y, float z,
                                     const Matrix4& matrix, uint32_t flags);
// A cross at a clip-space point: kind 3 with a colour, kind 2 without.
AnchorItem& pushCrossAnchor(AnchorList& list, const void* owner, const Vector4& position, const float* color);
// A marker of the movement path (kind 12) at a clip-space point.
AnchorItem& pushPointAnchor12(AnchorList& list, const void* owner, const Vector4& position);
// One polyline (kind 11, or 10 with a colour) per run of at least two
// consecutive clip-space points in front of the camera.
void pushPolylineAnchors(AnchorList& list, const void* owner, const std::vector<Vector4>& points, const float* color);

// An icon button (kind 1) at the view's top right: interactive, click
// only, 32 pixels square.
AnchorItem& pushImageAnchor(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                            const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, int32_t imageKind);
// An axis handle (kind 4) from start to end (clip space, both through
// `matrix`), with the point one world unit of `matrix` right of the start;
// the drag matrix and the position (x, y, z) are stored.
AnchorItem& pushLineAnchor(AnchorList& list, const Vector4& start, const Vector4& end,
                           const std::shared_ptr<Edit::Object>& object,
                           const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                           float z, const Matrix4& matrix, uint32_t flags);

// What a size handle of a box carries for its drag.
struct BoxDragData {
    Matrix4 matrix{};
    Vector4 position{};
    Vector4 handleA{};
    Vector4 handleB{};
    std::array<float, 3> anchorPosition{};
    // The box's local matrix (box points to the space the drag matrix
    // takes). When given, each corner's drag starts from the corner itself
    // and holds the opposite corner, the point a size drag keeps in place,
    // in place of `position` and `anchorPosition`.
    std::optional<Matrix4> local;
};
// One corner size handle (kind 5) with its two neighbouring corners (clip
// space); nothing when one lies behind the camera or the corner meets a
// neighbour.
AnchorItem& pushCornerAnchor(AnchorList& list, const Vector4& corner, const Vector4& first, const Vector4& second,
                             const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId,
                             const BoxDragData& data, uint32_t flags);
// The four corner handles of a box of width x height around the origin,
// projected by the matrix.
void pushBoxAnchors(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                    const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float width, float height,
                    const Matrix4& projection, const BoxDragData& data, uint32_t flags);

// Whether a clip-space point lies in front of the camera.
bool isInFront(const Vector4& p);
// The point (x, y, z, 1) through the matrix, before the perspective divide.
Vector4 transform(const Matrix4& m, float x, float y, float z);

} // namespace Anchor
