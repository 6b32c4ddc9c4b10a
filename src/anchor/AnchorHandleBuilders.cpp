// The builders of the handles that carry drag data: icon buttons, axis
// handles and the corner size handles of a box.
#include "anchor/AnchorList.h"

#include <cmath>

namespace Anchor {

namespace {

// Pixel size of an icon button.
constexpr float IconSize = 32.0f;
// Flags of the four corners of a box, in corner order: size handle,
// interactive, and the side of the corner in x and in y.
constexpr uint32_t CornerFlags[4] = {0x2080A0, 0x2080C0, 0x208120, 0x208140};

AnchorItem& scratchItem()
{
    thread_local AnchorItem item;
    item = AnchorItem();
    return item;
}

Point2 divided(const Vector4& p)
{
    return {p[0] / p[3], p[1] / p[3]};
}

bool samePoint(const Point2& a, const Point2& b)
{
    return a[0] == b[0] && a[1] == b[1];
}

} // namespace

AnchorItem& pushImageAnchor(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                            const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, int32_t imageKind)
{
    AnchorItem& item = list.items.emplace_back(KindImage, FlagInteractive | FlagScreenFixed | FlagClickOnly, object,
                                               effect, targetId);
    item.points = {{0.0f, 0.0f}, {IconSize, IconSize}};
    item.imageKind = imageKind;
    return item;
}

AnchorItem& pushLineAnchor(AnchorList& list, const Vector4& start, const Vector4& end,
                           const std::shared_ptr<Edit::Object>& object,
                           const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float x, float y,
                           float z, const Matrix4& matrix, uint32_t flags)
{
    if (!isInFront(start) || !isInFront(end))
        return scratchItem();
    const Point2 a = divided(start), b = divided(end);
    if (samePoint(a, b))
        return scratchItem();
    AnchorItem& item = list.items.emplace_back(KindLine, flags, object, effect, targetId);
    // The third point lies one world unit right of the start, at its depth:
    // the matrix's clip x per world unit (the length of its x column, which
    // a camera's rotation keeps), divided by the start's w. The matrices
    // scale clip space to the frame, so a world unit is not one clip unit.
    const float unit = std::hypot(matrix[0], matrix[4], matrix[8]);
    item.points = {a, b, {a[0] + unit / start[3], a[1]}};
    item.matrix = matrix;
    item.position = {x, y, z, 1.0f};
    item.currentPosition = item.position;
    return item;
}

AnchorItem& pushCornerAnchor(AnchorList& list, const Vector4& corner, const Vector4& first, const Vector4& second,
                             const std::shared_ptr<Edit::Object>& object,
                             const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId,
                             const BoxDragData& data, uint32_t flags)
{
    if (!isInFront(corner) || !isInFront(first) || !isInFront(second))
        return scratchItem();
    const Point2 c = divided(corner), n1 = divided(first), n2 = divided(second);
    if (samePoint(c, n1) || samePoint(c, n2))
        return scratchItem();
    AnchorItem& item = list.items.emplace_back(KindCorner, flags, object, effect, targetId);
    item.points = {c, n1, n2};
    item.matrix = data.matrix;
    item.position = data.position;
    item.currentPosition = data.position;
    item.handleA = data.handleA;
    item.handleB = data.handleB;
    item.anchorPosition = {data.anchorPosition[0], data.anchorPosition[1], data.anchorPosition[2], 1.0f};
    return item;
}

void pushBoxAnchors(AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                    const std::shared_ptr<Effect::EffectBase>& effect, int32_t targetId, float width, float height,
                    const Matrix4& projection, const BoxDragData& data, uint32_t flags)
{
    const float hw = width / 2.0f, hh = height / 2.0f;
    // First and second side in x, then in y.
    const Vector4 corners[4] = {transform(projection, -hw, -hh, 0), transform(projection, hw, -hh, 0),
                                transform(projection, -hw, hh, 0), transform(projection, hw, hh, 0)};
    // The corners that share an edge with each corner; the corner across
    // the box from corner i is corner 3 - i.
    constexpr int neighbours[4][2] = {{1, 2}, {0, 3}, {3, 0}, {2, 1}};
    const Point2 local[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    for (int i = 0; i < 4; ++i) {
        BoxDragData corner = data;
        if (data.local) {
            corner.position = transform(*data.local, local[i][0], local[i][1], 0);
            const Vector4 opposite = transform(*data.local, local[3 - i][0], local[3 - i][1], 0);
            corner.anchorPosition = {opposite[0], opposite[1], opposite[2]};
        }
        pushCornerAnchor(list, corners[i], corners[neighbours[i][0]], corners[neighbours[i][1]], object, effect,
                         targetId, corner, flags | CornerFlags[i]);
    }
}

} // namespace Anchor
