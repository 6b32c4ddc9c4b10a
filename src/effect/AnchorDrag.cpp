/*
 * Turns pointer events on preview handles into changes of an object's position and size items.
 * anchorEvent sorts the events by mode; a drag goes to the virtual dragAnchor, which MoveEffect
 * splits further into axis, size and free drags. The pointer offset in the event counts from the
 * start of the drag, and so does event.position, while event.currentPosition carries the point
 * reached so far from one step to the next. Free and axis drags add the difference between the two
 * steps; a size drag writes whole values worked out from the start.
 */
#include "effect/AnchorEffectBase.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/ViewMatrix.h"
#include "render/RenderService.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

// Multiplies a row vector by the matrix, so a translation sits in elements 12 to 14 and a product
// A times B applies A first. The result is not divided by w.
Vector4 times(const Vector4& p, const Matrix4& m)
{
    Vector4 out{};
    for (size_t c = 0; c < 4; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
    return out;
}

// The values a handle of that target reaches move by the amount.
bool addAtTarget(EffectItemNumber* item, const Anchor::AnchorEvent& event, double amount)
{
    if (!item || !event.object || amount == 0.0)
        return false;
    // Sections are parted by middle points, one fewer than the sections: three sections give two.
    const int32_t middlePoints = event.object->sectionCount() - 1;
    return item->applyAtTarget(event.targetId, middlePoints, amount, true);
}

EffectItemNumber* member(EffectItemNumberGroup* group, size_t n)
{
    return group && group->members.size() > n ? group->members[n] : nullptr;
}

} // namespace

// Moves a point by a pixel offset in the plane of the screen: into clip space, shifted there, and
// back through the inverse, with its clip depth kept. The view is two units across, so 10 pixels
// of 1000 are 0.02; multiplied by w they still come to 0.02 after the perspective divide. The
// floors of 1 keep a tiny w or an empty view from breaking the scale.
AnchorEffectBase::Vector4 AnchorEffectBase::unprojectMoveDelta(const Anchor::AnchorEvent& event,
                                                               const Vector4& position, const Matrix4& matrix,
                                                               int32_t dx, int32_t dy)
{
    Vector4 p = times(position, matrix);
    const float s = std::max(std::fabs(p[3]), 1.0f);
    const float width = event.owner ? event.owner->viewWidth() : 1.0f;
    const float height = event.owner ? event.owner->viewHeight() : 1.0f;
    p[0] += 2.0f * float(dx) * s / std::max(1.0f, width);
    // Pixels run downward, clip space upward.
    p[1] -= 2.0f * float(dy) * s / std::max(1.0f, height);
    return times(p, ViewMatrix::inverse(matrix));
}

// Returns true for the three modes dealt with here, even when the event changed nothing, and false
// for the rest. A double click moves the current frame for section points alone, whose ids lie
// below TargetPosition.
bool AnchorEffectBase::anchorEvent(Anchor::AnchorEvent& event)
{
    switch (event.mode) {
    case Anchor::AnchorEvent::ModeDrag:
        dragAnchor(event);
        return true;
    case Anchor::AnchorEvent::ModePress:
        selectAnchorSection(event);
        return true;
    case Anchor::AnchorEvent::ModeDoubleClick:
        if (event.targetId < Anchor::TargetPosition && (event.flags & FlagSectionPoint) && event.object)
            if (Edit::EditService* edit = Edit::EditService::instance())
                edit->setCurrentFrame(getPointFrame(*event.object, event.targetId));
        return true;
    default:
        return false;
    }
}

void AnchorEffectBase::selectAnchorSection(const Anchor::AnchorEvent& event)
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit)
        return;
    // The clipping switch is no section point, so it is dealt with before the range test. It flips
    // the state: hidden becomes shown and the other way round.
    if (event.targetId == Anchor::TargetClippingView) {
        if (const Render::RenderService* render = System::Singleton<Render::RenderService>::instance())
            Edit::EditCommand(*edit).setVisibleClippingObjectView(render->video.visibleClippingObject == 0);
        return;
    }
    if (event.targetId >= Anchor::TargetPosition || event.targetId < 0 || !event.object)
        return;
    if (Edit::SettingWindowLink* window = edit->settingWindowLink())
        window->selectSectionAtFrame(event.object, getPointFrame(*event.object, event.targetId));
}

void AnchorEffectBase::dragAnchor(Anchor::AnchorEvent& event)
{
    // The start position is unprojected with the whole offset, and what earlier steps reached is
    // taken off. With a start of 100, 110 reached and 115 now, this step adds 5. Z of the reached
    // point stays as it was, since only X and Y are written here.
    const Vector4 moved = unprojectMoveDelta(event, event.position, event.matrix, event.lastX, event.lastY);
    const float dx = moved[0] - event.currentPosition[0];
    const float dy = moved[1] - event.currentPosition[1];
    event.currentPosition = {moved[0], moved[1], event.currentPosition[2], moved[3]};
    addAtTarget(member(positionGroup, 0), event, dx);
    addAtTarget(member(positionGroup, 1), event, dy);
}

void MoveEffect::dragAnchor(Anchor::AnchorEvent& event)
{
    if (event.flags & Anchor::FlagAxisHandle) {
        dragAxisAnchor(event);
        return;
    }
    const Vector4 moved = unprojectMoveDelta(event, event.position, event.matrix, event.lastX, event.lastY);
    Vector4 d{};
    for (size_t i = 0; i < 3; ++i)
        d[i] = moved[i] - event.currentPosition[i];
    // Must be stored before the size branch, which reads the reached point from the event.
    event.currentPosition = moved;
    if (event.flags & Anchor::FlagSizeHandle) {
        dragSizeAnchor(event);
        return;
    }
    Edit::EditService* edit = Edit::EditService::instance();
    if (edit && edit->settings.anchorObjectMoveSnap && (event.flags & Anchor::FlagSnap)) {
        Vector4 snapped = moved;
        const Edit::Scene& scene = *edit->currentScene();
        // The snap correction goes into both the step and the reached point. If 98 was reached,
        // the pointer gives 103 and the snap 100, the step is 5 - 3 = 2; a later pointer position
        // of 110 then adds 10, and the item ends where the pointer is.
        snapMovePosition(event, snapped, scene.width, scene.height);
        d[0] += snapped[0] - moved[0];
        d[1] += snapped[1] - moved[1];
        event.currentPosition[0] = snapped[0];
        event.currentPosition[1] = snapped[1];
    }
    for (size_t i = 0; i < 3; ++i)
        addAtTarget(member(positionGroup, i), event, d[i]);
}

void MoveEffect::dragAxisAnchor(Anchor::AnchorEvent& event)
{
    // X wins over Y and Y over Z should several flags be set; 3 stands for no axis and ends the
    // drag.
    const size_t axis = (event.flags & Anchor::FlagAxisX)   ? 0
                        : (event.flags & Anchor::FlagAxisY) ? 1
                        : (event.flags & Anchor::FlagAxisZ) ? 2
                                                            : 3;
    if (axis > 2 || !event.owner)
        return;
    // The pointer's offset moves the object along the axis by its part
    // along the handle as the handle is seen: a movement in the screen
    // plane has no part along an axis that points into the screen, but the
    // handle of that axis still shows its direction. One unit of the axis
    // covers `along` pixels on screen, measured over the handle's length.
    const float width = std::max(1.0f, event.owner->viewWidth());
    const float height = std::max(1.0f, event.owner->viewHeight());
    auto onScreen = [&](const Vector4& p) {
        const Vector4 clip = times(p, event.matrix);
        return std::array<float, 2>{clip[0] / clip[3] * width / 2.0f, -clip[1] / clip[3] * height / 2.0f};
    };
    // The handle is drawn towards the negative side of the axis, so start minus end gives the
    // pixels for one positive unit.
    Vector4 far = event.position;
    far[axis] -= AxisHandleUnits;
    const auto start = onScreen(event.position), end = onScreen(far);
    const float alongX = (start[0] - end[0]) / AxisHandleUnits, alongY = (start[1] - end[1]) / AxisHandleUnits;
    // An axis seen exactly end on covers no pixels and would divide by zero. The negated
    // comparison also turns away a NaN.
    const float squared = alongX * alongX + alongY * alongY;
    if (!(squared > 0.0f) || !std::isfinite(squared))
        return;
    // Projects the pointer offset onto the axis as seen. With one unit covering (2, 0) pixels, an
    // offset of (10, 5) gives 20 / 4 = 5 units.
    const float moved = (float(event.lastX) * alongX + float(event.lastY) * alongY) / squared;
    // The event keeps how far the drag has gone so that each step adds
    // only its own part.
    const float target = event.position[axis] + moved;
    const float step = target - event.currentPosition[axis];
    event.currentPosition = event.position;
    event.currentPosition[axis] = target;
    addAtTarget(member(positionGroup, axis), event, step);
}

// Scales the box about its fixed corner and moves the object to suit. Everything is computed from
// the values at the drag's start and written whole, not added, so repeated steps do not pile up.
// Without a size item nothing happens, not even to the position.
void MoveEffect::dragSizeAnchor(Anchor::AnchorEvent& event)
{
    // The shortest diagonal a drag may make or start from, in units.
    constexpr float MinimumDiagonal = 16.0f;
    EffectItemNumber* size = event.object ? getSizeItem(*event.object) : nullptr;
    if (!size)
        return;
    // c: the corner that stays; v: the position's offset from the box's
    // centre, and (w) the size as a ratio, both at the drag's start; b: the
    // position the object's own X, Y and Z add to.
    const Vector4& c = event.anchorPosition;
    const Vector4& v = event.handleA;
    const Vector4& b = event.handleB;
    const float d0x = event.position[0] - c[0], d0y = event.position[1] - c[1], d0z = event.position[2] - c[2];
    const float d1x = event.currentPosition[0] - c[0], d1y = event.currentPosition[1] - c[1];
    // Past the fixed corner the box does not turn over: it stays at its
    // smallest.
    const float r = d1x * d0x + d1y * d0y > 0.0f ? std::max(std::hypot(d1x, d1y), MinimumDiagonal) : MinimumDiagonal;
    // A start diagonal of 100 dragged to 150 gives 1.5; with a starting size of 0.8 the item
    // becomes 120 percent. The lower bound on the divisor keeps a tiny box from making the ratio
    // explode.
    const float ratio = r / std::max(std::hypot(d0x, d0y), MinimumDiagonal);
    const int32_t middlePoints = event.object->sectionCount() - 1;
    size->applyAtTarget(event.targetId, middlePoints, double(ratio) * double(v[3]) * 100.0, false);
    // The box's centre lies halfway along the scaled diagonal from the fixed corner, and the
    // position keeps its scaled offset from it. With the corner at 0, a diagonal part of 100,
    // ratio 1.5 and no offset this is 75; a base of 20 leaves 55 for the item.
    const float centre[3] = {c[0] + ratio / 2.0f * d0x + ratio * v[0], c[1] + ratio / 2.0f * d0y + ratio * v[1],
                             c[2] + ratio / 2.0f * d0z + ratio * v[2]};
    for (size_t i = 0; i < 3; ++i)
        if (EffectItemNumber* item = member(positionGroup, i))
            item->applyAtTarget(event.targetId, middlePoints, double(centre[i] - b[i]), false);
}

void MoveEffect::snapMovePosition(const Anchor::AnchorEvent& event, Vector4& moved, int32_t sceneWidth,
                                  int32_t sceneHeight)
{
    // Eight pixels, in normalised units of the view (two units across).
    constexpr float SnapPixels = 16.0f;
    if (!event.owner)
        return;
    const Anchor::AnchorList* list = event.owner->shownAnchors();
    const std::vector<Anchor::SnapPoint>* snaps = event.owner->shownSnapPoints();
    if (!list || !snaps)
        return;
    // Finds the shown handle this event belongs to, by object, effect, target and flags together,
    // since its extra points are what may snap. Without a match the position stays unsnapped.
    const Anchor::AnchorItem* dragged = nullptr;
    for (const Anchor::AnchorItem& item : list->items)
        if (item.object == event.object && item.effect == event.effect && item.targetId == event.targetId &&
            item.flags == event.flags) {
            dragged = &item;
            break;
        }
    if (!dragged)
        return;
    std::vector<Anchor::Point2> candidates;
    if (event.flags & Anchor::FlagSnapSelected) {
        for (const Anchor::SnapPoint& p : *snaps)
            if (p.object && p.object->selected)
                candidates.push_back({p.x, p.y});
    } else {
        candidates = dragged->extraPoints;
    }
    const float width = std::max(1.0f, event.owner->viewWidth());
    const float height = std::max(1.0f, event.owner->viewHeight());
    // In a view 800 pixels wide the reach is 16 / 800 = 0.02, which is 8 pixels.
    const float tx = SnapPixels / width, ty = SnapPixels / height;
    const float shiftX = 2.0f * float(event.lastX) / width, shiftY = -2.0f * float(event.lastY) / height;
    float cx = 0.0f, cy = 0.0f;
    for (const Anchor::Point2& c : candidates) {
        const float x = c[0] + shiftX, y = c[1] + shiftY;
        for (const Anchor::SnapPoint& p : *snaps) {
            // The dragged object and the selected ones offer no targets, or the drag could snap to
            // its own points.
            if (p.object == event.object.get() || (p.object && p.object->selected))
                continue;
            // The last match wins, not the nearest.
            if (std::fabs(p.x - x) < tx)
                cx = p.x - x;
            if (std::fabs(p.y - y) < ty)
                cy = p.y - y;
        }
    }
    // Half the scene's width matches one view unit: a correction of 0.01 in a scene 1920 wide is
    // 9.6 units. Y changes sign because the view runs upward and the scene downward.
    moved[0] += cx * float(sceneWidth) / 2.0f;
    moved[1] += cy * -float(sceneHeight) / 2.0f;
}

} // namespace Effect
