/*
 * Builds the handles, boxes, crosses and movement paths the preview shows over an object.
 * outputAnchor is the way in: it checks that the effect may be edited, then lets the class's
 * addAnchors fill the context's anchor list. Handles that can be dragged store a matrix and a
 * start position, which the drag code later uses to turn pixels back into item values. To show
 * section points and paths, the builders move the shared render context to other times, so
 * whatever depends on the present frame has to be built first; outputAnchor puts the context back
 * at the end.
 */
#include "effect/AnchorEffectBase.h"

#include "anchor/AnchorList.h"
#include "edit/EditService.h"
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/KnownMovements.h"
#include "effect/MovementBase.h"
#include "effect/ViewControlSource.h"
#include "effect/ViewMatrix.h"
#include "render/ObjectSectionTime.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Effect {

namespace {

// Samples of the movement path per section, and for a path that ignores
// the middle points.
constexpr int32_t TrajectorySamplesPerSection = 32;
constexpr int32_t TrajectorySamplesWithoutMidPoints = 64;
// Every this many samples the path shows a marker.
constexpr int32_t TrajectoryMarkerStep = 4;

// The list holds the inner boundaries alone, since the first section begins with the object: two
// entries make three sections.
int32_t sectionCount(const Edit::Object& object)
{
    return int32_t(object.sectionStarts.size()) + 1;
}

// Null without the edit service. Callers choose their own default for that: the centre handle is
// then off, the path markers on.
const Edit::EditSettings* editSettings()
{
    Edit::EditService* edit = Edit::EditService::instance();
    return edit ? &edit->settings : nullptr;
}

// Whether the preview shows what clipping objects cut away.
bool clippingViewShown()
{
    const Render::RenderService* render = System::Singleton<Render::RenderService>::instance();
    return !render || render->video.visibleClippingObject != 0;
}

// A colour of the style's [Color] section as the four floats a cross is
// drawn with; false without the settings service (the cross is then drawn
// in the handles' own colour).
bool styleColour(std::string_view key, std::array<float, 4>& colour)
{
    const Setting::SettingService* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return false;
    // Runs on the render thread: a read that leaves the style file alone.
    System::ColorRGBA c;
    // A missing key also returns false and leaves the colour unwritten, so callers must pass null
    // instead of the array in that case.
    if (!settings->color.findColor(key, c))
        return false;
    colour = {c.r, c.g, c.b, c.a};
    return true;
}

AnchorEffectBase::Vector4 viewPosition(const OutputView& view)
{
    return {view.positionX, view.positionY, view.positionZ, 1.0f};
}

// Gives the handle the same start and reached position, so that the first step of a drag measures
// from zero. The matrix is the one that takes this position to the view, which need not be the one
// the handle is drawn with.
void storeDrag(Anchor::AnchorItem& item, const Matrix4& drag, const AnchorEffectBase::Vector4& position)
{
    item.matrix = drag;
    item.position = position;
    item.currentPosition = position;
}

} // namespace

// ---------------------------------------------------------------- common part

std::shared_ptr<EffectBase> AnchorEffectBase::anchorSelf(const Render::RenderObjectContext& context) const
{
    // Finds the shared pointer that owns this effect by searching the object's chain, because the
    // anchor functions take shared pointers and a member function has only its bare address. Null
    // means no handles: there is no list to fill, no object, the effect is locked, or it is not in
    // the chain.
    if (!context.anchors || !context.object || locked)
        return nullptr;
    if (context.scene) {
        // A slot may hold no layer at all, which counts as unlocked.
        const auto& slot = context.scene->getLayer(context.object->layer);
        if (slot.layer && slot.layer->lock)
            return nullptr;
    }
    std::shared_ptr<EffectBase> self;
    for (const auto& effect : context.object->effects)
        if (effect.get() == this)
            self = effect;
    return self;
}

void AnchorEffectBase::outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height)
{
    const std::shared_ptr<EffectBase> self = anchorSelf(context);
    if (!self)
        return;
    // Filters show their handles on the focus object alone; other roles go on, and their
    // addAnchors decides what an unfocused object gets.
    if (role == RoleFilter && !isFocusObject(context))
        return;
    // Building moves the context to the points it shows; whatever happens,
    // the render goes on from where it was.
    struct Restore {
        Render::RenderObjectContext& context;
        const double time;
        const int32_t frame;
        const Render::ObjectSectionTime sectionTime;
        const float x, y, z;
        // A destructor, so the context is restored on an exception as well, for instance from the
        // default setCurrentAnchor.
        ~Restore()
        {
            context.time = time;
            context.frame = frame;
            context.sectionTime = sectionTime;
            context.view.positionX = x;
            context.view.positionY = y;
            context.view.positionZ = z;
        }
    } restore{context,
              context.time,
              context.frame,
              context.sectionTime,
              context.view.positionX,
              context.view.positionY,
              context.view.positionZ};
    addAnchors(context, self, width, height);
}

// This default and the one below throw: a class whose addAnchors calls them has to override both,
// as MoveXYAnchorEffect does. MoveEffect never calls them and needs neither.
void AnchorEffectBase::setCurrentAnchor(Render::RenderObjectContext&, const std::shared_ptr<EffectBase>&, int32_t,
                                        uint32_t)
{
    throw System::Exception::message("Effect::AnchorEffectBase::setCurrentAnchor", "not implement.");
}

void AnchorEffectBase::setSectionAnchor(Render::RenderObjectContext&, const std::shared_ptr<EffectBase>&, int32_t,
                                        uint32_t)
{
    throw System::Exception::message("Effect::AnchorEffectBase::setSectionAnchor", "not implement.");
}

Anchor::AnchorItem& AnchorEffectBase::addPointAnchor(Anchor::AnchorList& list,
                                                     const std::shared_ptr<Edit::Object>& object,
                                                     const std::shared_ptr<EffectBase>& effect, int32_t id,
                                                     const Vector4& position, const Matrix4& matrix, uint32_t flags)
{
    if (role == RoleFilter)
        return Anchor::pushPointAnchor6(list, object, effect, id, position[0], position[1], position[2], matrix,
                                        flags);
    return Anchor::pushPointAnchor8(list, object, effect, id, position[0], position[1], position[2], matrix, flags);
}

// Takes two matrices because showing and dragging can differ: the first places the handle, the
// second is stored for turning a drag back into the position. The position's w is set to 1
// whatever the caller passed, as the drag multiplies it by a full matrix.
Anchor::AnchorItem& AnchorEffectBase::addStoredPointAnchor(Anchor::AnchorList& list,
                                                           const std::shared_ptr<Edit::Object>& object,
                                                           const std::shared_ptr<EffectBase>& effect, int32_t id,
                                                           const Vector4& position, const Matrix4& matrix,
                                                           const Matrix4& drag, uint32_t flags)
{
    Anchor::AnchorItem& item = addPointAnchor(list, object, effect, id, position, matrix, flags);
    storeDrag(item, drag, {position[0], position[1], position[2], 1.0f});
    return item;
}

void AnchorEffectBase::addCenterAnchor(Anchor::AnchorList& list, const Vector4& position, const Matrix4& matrix)
{
    // A filter's centre is told from the object's own by its colour.
    std::array<float, 4> colour;
    // The role is tested first, so the style is not asked for other effects. Null leaves the cross
    // in the handles' own colour.
    const bool coloured = role == RoleFilter && styleColour("Anchor", colour);
    Anchor::pushCrossAnchor(list, this, Anchor::transform(matrix, position[0], position[1], position[2]),
                            coloured ? colour.data() : nullptr);
}

// The outline is centred on the origin and placed by the matrix: 200 by 100 gives corners at 100
// and 50 to either side. The position stored for dragging is separate from the outline and may lie
// elsewhere.
void AnchorEffectBase::addBoxAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                    int32_t id, uint32_t flags, int32_t width, int32_t height, const Vector4& position,
                                    const Matrix4& matrix, const Matrix4& drag)
{
    const float w = float(width) * 0.5f, h = float(height) * 0.5f;
    const std::array<Anchor::Vector4, 4> corners{{{-w, h, 0, 1}, {-w, -h, 0, 1}, {w, -h, 0, 1}, {w, h, 0, 1}}};
    Anchor::AnchorItem& item = Anchor::pushPolygonAnchor(*context.anchors, context.object, effect, id, corners,
                                                         matrix, flags);
    storeDrag(item, drag, position);
}

void AnchorEffectBase::addLocalBoxAnchor(Render::RenderObjectContext& context,
                                         const std::shared_ptr<EffectBase>& effect, int32_t id, uint32_t flags,
                                         int32_t width, int32_t height, const Vector4& position,
                                         const Matrix4& local, const Matrix4& matrix, const Matrix4& drag)
{
    // The pieces are placed about where the object's origin lands, each
    // turned and scaled on its own: the box around them is taken before
    // the object's own turn and scale.
    const Vector4 c = Anchor::transform(local, 0, 0, 0);
    const float w = float(width) * 0.5f, h = float(height) * 0.5f;
    const std::array<Anchor::Vector4, 4> corners{{{c[0] - w, c[1] + h, c[2], 1},
                                                  {c[0] - w, c[1] - h, c[2], 1},
                                                  {c[0] + w, c[1] - h, c[2], 1},
                                                  {c[0] + w, c[1] + h, c[2], 1}}};
    // The corners are given in the space after the local matrix, so its inverse takes them back
    // before the full matrix is applied. With row vectors the inverse has to stand on the left.
    // Swapping the factors would turn and scale the box in the wrong space.
    Anchor::AnchorItem& item = Anchor::pushPolygonAnchor(
        *context.anchors, context.object, effect, id, corners,
        ViewMatrix::multiply(ViewMatrix::inverse(local), matrix), flags);
    storeDrag(item, drag, position);
}

// Samples the object's position over its whole length and joins the points to a line. It moves the
// context with each sample and leaves it at the last one, so it belongs after everything that
// reads the present frame.
void AnchorEffectBase::drawTrajectory(Render::RenderObjectContext& context)
{
    if (!positionGroup || !positionMoves() || !context.object)
        return;
    bool ignoresMidPoints = true;
    // One member whose movement cannot be drawn drops the whole path. The shorter sampling needs
    // all members to ignore the middle points, as a single one that follows them bends the path at
    // the boundaries.
    for (const EffectItemNumber* item : positionGroup->members) {
        if (!item->movement || !item->movement->canDrawTrajectory())
            return;
        ignoresMidPoints = ignoresMidPoints && (item->flags & EffectItemNumber::FlagIgnoreMidPoints);
    }
    const Edit::Object& object = *context.object;
    const int32_t sections = sectionCount(object);
    // Three sections give 96 steps, or 64 when the middle points do not count. The loop includes
    // both ends, hence the extra point in the reserve.
    const int32_t samples =
        ignoresMidPoints ? TrajectorySamplesWithoutMidPoints : TrajectorySamplesPerSection * sections;
    const double start = object.start;
    const double step = (double(object.end) - start) / samples;
    const Edit::EditSettings* settings = editSettings();
    const bool markers = !settings || settings->displayObjectMovePoint;
    std::vector<Vector4> points;
    points.reserve(size_t(samples) + object.sectionStarts.size() + 1);
    size_t split = 0;
    for (int32_t j = 0; j <= samples; ++j) {
        const double t = start + step * j;
        const Vector4 p = getAnchorPosition(context, t);
        // Kept in view coordinates, as getAnchorPosition returns them already transformed. Camera
        // or group changes over time therefore shape the path too.
        points.push_back(p);
        if (markers && j % TrajectoryMarkerStep == 0)
            Anchor::pushPointAnchor12(*context.anchors, &object, p);
        // The path passes each section boundary exactly.
        while (split < object.sectionStarts.size() && t >= start + object.sectionStarts[split]) {
            // A loop rather than a single test, because in a long step more than one boundary can
            // be passed. The index only moves forward, so each boundary is added once.
            points.push_back(getAnchorPosition(context, start + object.sectionStarts[split]));
            ++split;
        }
    }
    Anchor::pushPolylineAnchors(*context.anchors, &object, points, nullptr);
}

// The order matters: with row vectors the object is placed in the world first and then seen by the
// camera.
Matrix4 AnchorEffectBase::getObjectMatrix(const OutputView& view)
{
    return ViewMatrix::multiply(view.getWorldMatrix(), view.getCameraMatrix());
}

// Maps a point number to its frame; boundaries are stored relative to the object's start. With a
// start of 100 and boundaries 30 and 50, points 0, 1 and 2 are frames 100, 130 and 150, and 3 or
// more gives the end. Negative numbers count as the start.
int32_t AnchorEffectBase::getPointFrame(const Edit::Object& object, int32_t point)
{
    if (point <= 0)
        return object.start;
    if (point <= int32_t(object.sectionStarts.size()))
        return object.start + object.sectionStarts[size_t(point - 1)];
    return object.end;
}

bool AnchorEffectBase::isFocusObject(const Render::RenderObjectContext& context)
{
    return context.scene && context.object && context.scene->focusObject == context.object;
}

// An item with more than one value counts as moving, even if the values are equal. One such item
// is enough for the object to get section points in place of a single drawn handle.
bool AnchorEffectBase::positionMoves() const
{
    if (!positionGroup)
        return false;
    return std::any_of(positionGroup->members.begin(), positionGroup->members.end(),
                       [](const EffectItemNumber* item) { return item->values.size() > 1; });
}

void AnchorEffectBase::moveContextTo(Render::RenderObjectContext& context, double time)
{
    // The frame is cut to a whole number while the time keeps its fraction: 12.75 gives frame 12.
    // Both are set before the section time is computed from them, so that the three agree.
    context.frame = int32_t(std::trunc(time));
    context.time = time;
    if (context.object)
        Render::getObjectSectionTime(context.sectionTime, *context.object, context.frame, context.time);
}

// Finds which stored value of X, Y and Z belongs to a section point, and whether the point can be
// edited at all. With three sections an item of four values maps point 2 to value 2, and an item
// of one value uses value 0 everywhere. It fails if an item has no value for the point, or if no
// item's movement uses the value found.
bool AnchorEffectBase::sectionValueIndices(const Render::RenderObjectContext& context, int32_t point,
                                           std::array<int32_t, 3>& indices) const
{
    if (!positionGroup || !context.object)
        return false;
    const int32_t sections = sectionCount(*context.object);
    const auto& members = positionGroup->members;
    size_t largest = 0;
    for (const EffectItemNumber* item : members)
        largest = std::max(largest, item->values.size());
    const bool inner = point > 0 && point < sections;
    // Two-value movements have no inner points.
    if (inner && largest >= 2 && largest != size_t(sections) + 1)
        return false;
    indices = {0, 0, 0};
    bool accepted = false;
    for (size_t i = 0; i < members.size() && i < indices.size(); ++i) {
        const int32_t count = int32_t(members[i]->values.size());
        int32_t index;
        // The start and the end work for any count, since the first and last values exist whatever
        // lies between. An inner point needs exactly one value per point, otherwise -1 refuses it.
        if (count < 2 || point <= 0)
            index = 0;
        else if (point >= sections)
            index = count - 1;
        else
            index = count == sections + 1 ? point : -1;
        if (index < 0)
            return false;
        indices[i] = index;
        const MovementBase* movement = members[i]->movement;
        // One item that uses its value is enough. The loop still goes on, because a later item can
        // refuse the point.
        accepted = accepted || (movement && movement->isPointValueUsed(*members[i], index));
    }
    return accepted;
}

// ---------------------------------------------------------------- position, size and box

void MoveEffect::addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                            int32_t width, int32_t height)
{
    const Edit::EditSettings* settings = editSettings();
    // Set before anything is built, as isBoxAnchorShown, getAnchorPosition and the section points
    // read it. It is renewed on each pass, so a changed setting takes effect with the next one.
    centerAnchor = settings && settings->displayObjectCenterAnchor ? 1 : 0;
    const OutputView view = context.getOutputView();
    // Free drags snap unless a camera, or a group control that does more
    // than move its members in the screen's plane, changes how the object
    // lies in the frame.
    const GroupViewSource* group = findGroupSource(view.groupObject);
    // A group object for which no group source is found counts as one that changes the view, so
    // nothing snaps then.
    const bool snaps = !view.cameraObject && (!view.groupObject || (group && group->isPlainTranslation()));
    const uint32_t current = FlagObjectHandle | (snaps ? uint32_t(FlagSnapPoints) : 0u);
    const uint32_t section = FlagSectionPoint | (snaps ? uint32_t(Anchor::FlagSnap) : 0u);
    // The first clipping object of the frame offers the switch that shows
    // or hides what clipping objects cut away.
    if (context.object && context.object->clipping && context.firstDraw)
        Anchor::pushImageAnchor(*context.anchors, context.object, effect, Anchor::TargetClippingView,
                                clippingViewShown() ? Anchor::ImageClippingShown : Anchor::ImageClippingHidden);
    // Comes first because it reads the present frame, and the steps below may move the context.
    // Unfocused objects get this part too, so that they can be picked. The edit handles follow
    // before the section points for the same reason: they start from the present section.
    addCurrentAnchors(context, effect, width, height, current);
    if (!isFocusObject(context))
        return;
    addEditHandles(context, effect, width, height);
    if (!positionMoves())
        return;
    const int32_t sections = sectionCount(*context.object);
    // Sections have one more point than their number, both ends included: three sections give
    // points 0 to 3.
    for (int32_t point = 0; point <= sections; ++point)
        addSectionPointAnchor(context, effect, point, width, height, section);
    drawTrajectory(context);
}

void MoveEffect::addCurrentAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                   int32_t width, int32_t height, uint32_t flags)
{
    const OutputView view = context.getOutputView();
    const Matrix4 matrix = getObjectMatrix(view);
    // The outline uses the full object matrix, but the drag works on the position itself, which
    // lies outside the object's own turn and scale. Storing the object matrix here would send a
    // drag of a rotated object in a rotated direction.
    const Matrix4 drag = view.getCameraWorldMatrix();
    const bool focus = isFocusObject(context);
    // The handle stays in the list and is merely not drawn. A moving focus object is shown by its
    // section points instead, and an unfocused one shows nothing.
    if (!focus || positionMoves())
        flags |= FlagNotDrawn;
    const Vector4 position = viewPosition(view);
    if (context.pointAnchor) {
        Anchor::AnchorItem& item =
            Anchor::pushPointAnchor8(*context.anchors, context.object, effect, Anchor::TargetPosition, 0, 0, 0, matrix,
                                     flags);
        storeDrag(item, drag, position);
    } else if (context.localBox) {
        addLocalBoxAnchor(context, effect, Anchor::TargetPosition, flags, width, height, position,
                          view.getLocalMatrix(), matrix, drag);
    } else {
        addBoxAnchor(context, effect, Anchor::TargetPosition, flags, width, height, position, matrix, drag);
    }
    // The cross takes over the snap flag and nothing else from the handle's flags. Its own test
    // looks at the focus alone, so a moving focus object keeps its centre mark although its handle
    // is hidden.
    Anchor::pushProjectedCrossAnchor(*context.anchors, context.object, effect, view.centerX, view.centerY,
                                     view.centerZ, matrix, (flags & FlagSnapPoints) | (focus ? 0u : uint32_t(FlagNotDrawn)));
    // The focus object's group turns and scales about the group's own
    // centre, marked in the group's colour where the group itself is seen:
    // without the shift of the object's layer.
    if (focus)
        if (const GroupViewSource* group = findGroupSource(view.groupObject)) {
            OutputView groupView = view;
            // Cleared on a copy, because the camera step below still needs the view as it was.
            groupView.extraViewMatrix.reset();
            const Matrix4 centre = ViewMatrix::multiply(group->getGroupMatrix(), groupView.getCameraMatrix());
            std::array<float, 4> colour;
            const bool coloured = styleColour("CenterGroup", colour);
            Anchor::pushCrossAnchor(*context.anchors, context.object.get(), Anchor::transform(centre, 0, 0, 0),
                                    coloured ? colour.data() : nullptr);
        }
    // The camera governing the focus object draws its axis lines through
    // where the object stands, in the space of the camera (past any group).
    if (focus)
        if (CameraViewSource* camera = findWritableCameraSource(view.cameraObject)) {
            // The position is given inside the group, so the group's matrix is applied first when
            // there is one.
            Vector4 at = position;
            if (const GroupViewSource* group = findGroupSource(view.groupObject))
                at = Anchor::transform(group->getGroupMatrix(), at[0], at[1], at[2]);
            camera->setFocusPosition({at[0], at[1], at[2], 1.0f});
        }
}

void MoveEffect::addEditHandles(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                int32_t width, int32_t height)
{
    // The section the object settings window shows of the object; without
    // the window, the one holding the frame the preview shows.
    int32_t point = context.sectionTime.index;
    if (Edit::EditService* edit = Edit::EditService::instance())
        edit->getShownSection(context.object.get(), point);
    // The indices serve twice: as the test whether the section's point can be edited, and further
    // down to fetch its stored values. Without an editable point there are neither axis lines nor
    // size handles.
    std::array<int32_t, 3> indices;
    if (!context.object || !sectionValueIndices(context, point, indices))
        return;
    const Edit::Object& object = *context.object;
    // What the position is before this object's own X, Y and Z are added. A size drag subtracts it
    // again to get the item values, so it must be the same base that is used for the position
    // below.
    const Vector4 base = viewPosition(context.view);
    OutputView view = context.getOutputView();
    if (positionMoves()) {
        // A moving object shows its handles at the section's stored point.
        moveContextTo(context, getPointFrame(object, point));
        view = context.getOutputView();
        float* axes[3] = {&view.positionX, &view.positionY, &view.positionZ};
        // Replaces the evaluated position with the stored one: a base of 20 and a stored value of
        // 35 give 55. This changes the local view and not the context.
        for (size_t i = 0; i < positionGroup->members.size() && i < 3; ++i)
            *axes[i] = float(positionGroup->members[i]->getPointValue(indices[i])) + base[i];
    }
    const Matrix4 matrix = getObjectMatrix(view);
    const Matrix4 drag = view.getCameraWorldMatrix();
    const Vector4 position = viewPosition(view);
    const int32_t sections = sectionCount(object);
    // Chooses the target the drag will write to. At the object's end it is the last point, at a
    // section time of zero the section's own number, and anywhere else the general position. For a
    // moving object the context already stands on the point's frame, so the handles address that
    // stored point.
    const int32_t id = context.frame == object.end          ? sections
                       : context.sectionTime.time == 0.0 ? context.sectionTime.index
                                                         : int32_t(Anchor::TargetPosition);

    // Axis lines are offered under a camera alone. They run towards the negative side by
    // AxisHandleUnits, and the axis drag measures with that same length and direction; changing
    // one without the other would scale or reverse the drag.
    if (view.cameraObject) {
        const Vector4 start = Anchor::transform(drag, position[0], position[1], position[2]);
        const struct {
            float dx, dy, dz;
            uint32_t axis;
        } axes[3] = {{-AxisHandleUnits, 0, 0, Anchor::FlagAxisX},
                     {0, -AxisHandleUnits, 0, Anchor::FlagAxisY},
                     {0, 0, -AxisHandleUnits, Anchor::FlagAxisZ}};
        for (const auto& a : axes)
            Anchor::pushLineAnchor(*context.anchors, start,
                                   Anchor::transform(drag, position[0] + a.dx, position[1] + a.dy, position[2] + a.dz),
                                   context.object, effect, id, position[0], position[1], position[2], drag,
                                   Anchor::FlagInteractive | Anchor::FlagAxisHandle | a.axis);
    }

    EffectItemNumber* size = getSizeItem(object);
    // The size must be editable at the frame the context now has, which for a moving object is the
    // section point's and not the one on screen.
    if (!size || !isBoxAnchorShown(context) || !size->isAtEditablePoint(context))
        return;
    Anchor::BoxDragData data;
    data.matrix = drag;
    data.local = view.getLocalMatrix();
    // The drag keeps the offset from the box's centre to the position in
    // proportion to the size; w: the size as a ratio.
    const Vector4 boxCentre = Anchor::transform(*data.local, 0, 0, 0);
    data.handleA = {position[0] - boxCentre[0], position[1] - boxCentre[1], position[2] - boxCentre[2],
                    float(size->getValue(context) * 0.01)};
    // A size of 80 was stored above as the ratio 0.8, and the drag multiplies by 100 to get back.
    // The flag below tells that the size belongs to the input effect and not to this one.
    data.handleB = base;
    Anchor::pushBoxAnchors(*context.anchors, context.object, effect, id, float(width), float(height), matrix, data,
                           size != sizeItem ? uint32_t(Anchor::FlagSourceSize) : 0u);
}

// Picks the item a size drag changes. An output effect whose object begins with an input takes
// that input's size item, provided it does not move; otherwise its own item is used, which may be
// null. The drag asks here again, so both must get the same item or the stored ratio would be
// applied to a different size.
EffectItemNumber* MoveEffect::getSizeItem(const Edit::Object& object) const
{
    if (role == RoleOutput && !object.effects.empty() && object.effects.front() &&
        object.effects.front()->role == RoleInput) {
        auto* source = dynamic_cast<EffectItemNumber*>(object.effects.front()->findItem(L"サイズ"));
        if (source && source->movement == KnownMovements::noMove)
            return source;
    }
    return sizeItem;
}

// Shows one section point as a box or a point. The indices are needed here only to learn whether
// the point is editable; the position comes from the context after it has been moved to the
// point's frame. That move has to precede the view, the matrices and isBoxAnchorShown, which all
// depend on the frame.
void MoveEffect::addSectionPointAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                       int32_t point, int32_t width, int32_t height, uint32_t flags)
{
    std::array<int32_t, 3> indices;
    if (!sectionValueIndices(context, point, indices))
        return;
    moveContextTo(context, getPointFrame(*context.object, point));
    OutputView view = context.getOutputView();
    // With the centre handle on, the centre offset is dropped from this copy of the view, as
    // getAnchorPosition does, so that the points lie on the path.
    if (centerAnchor)
        view.centerX = view.centerY = view.centerZ = 0;
    const Matrix4 matrix = getObjectMatrix(view);
    const Matrix4 drag = view.getCameraWorldMatrix();
    const Vector4 position = viewPosition(view);
    if (isBoxAnchorShown(context)) {
        addBoxAnchor(context, effect, point, flags, width, height, position, matrix, drag);
    } else if (context.localBox) {
        addLocalBoxAnchor(context, effect, point, flags, width, height, position, view.getLocalMatrix(), matrix,
                          drag);
    } else {
        Anchor::AnchorItem& item =
            Anchor::pushPointAnchor8(*context.anchors, context.object, effect, point, 0, 0, 0, matrix, flags);
        storeDrag(item, drag, position);
    }
}

// Decides between a box and a plain point for the frame the context stands on. Callers check the
// point with sectionValueIndices first, which also makes sure that the position group used below
// exists.
bool MoveEffect::isBoxAnchorShown(const Render::RenderObjectContext& context) const
{
    if (centerAnchor || context.pointAnchor || context.localBox || !context.object)
        return false;
    const EffectItemNumber* size = getSizeItem(*context.object);
    if (!size)
        return false;
    // If size and position all follow the section frames, a box may show at any point. If one of
    // them does not, a box is shown at the object's first and last frame alone. A missing movement
    // counts as not following.
    bool follows = size->movement && size->movement->followsSectionFrames;
    for (const EffectItemNumber* item : positionGroup->members)
        follows = follows && item->movement && item->movement->followsSectionFrames;
    return follows || context.frame == context.object->start || context.frame == context.object->end;
}

// Moves the context and leaves it there, so the caller must not rely on the old frame afterwards.
// The result is the object's origin in view space, before the division by w.
MoveEffect::Vector4 MoveEffect::getAnchorPosition(Render::RenderObjectContext& context, double time)
{
    moveContextTo(context, time);
    OutputView view = context.getOutputView();
    if (centerAnchor)
        view.centerX = view.centerY = view.centerZ = 0;
    return Anchor::transform(getObjectMatrix(view), 0, 0, 0);
}

// ---------------------------------------------------------------- X and Y only

void MoveXYAnchorEffect::addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                    int32_t width, int32_t height)
{
    // Built before the section points move the context, since it evaluates X and Y at the present
    // time. It runs without focus too, but its handle is then not drawn.
    setCurrentAnchor(context, effect, Anchor::TargetPosition, 0);
    if (!isFocusObject(context) || !positionMoves())
        return;
    const int32_t sections = sectionCount(*context.object);
    for (int32_t point = 0; point <= sections; ++point)
        setSectionAnchor(context, effect, point, FlagSectionPoint);
    drawTrajectory(context);
}

// Adds the handle for the present values of the first two members; with fewer than two there is
// nothing to show. The centre cross appears only on a focused object that stands still, when the
// handle itself is drawn.
void MoveXYAnchorEffect::setCurrentAnchor(Render::RenderObjectContext& context,
                                          const std::shared_ptr<EffectBase>& effect, int32_t id, uint32_t flags)
{
    if (!positionGroup || positionGroup->members.size() < 2)
        return;
    const float x = float(positionGroup->members[0]->getValue(context));
    const float y = float(positionGroup->members[1]->getValue(context));
    const Matrix4 matrix = getObjectMatrix(context.getOutputView());
    const bool still = isFocusObject(context) && !positionMoves();
    if (!still)
        flags |= FlagNotDrawn;
    if (role != RoleFilter)
        flags |= FlagObjectHandle;
    const Vector4 position{x, y, 0, 1};
    // The matrix is passed twice because X and Y are coordinates in the object's own space here:
    // the same matrix shows the handle and turns a drag back into values. MoveEffect needs two
    // different ones.
    addStoredPointAnchor(*context.anchors, context.object, effect, id, position, matrix, matrix, flags);
    if (still)
        addCenterAnchor(*context.anchors, position, matrix);
}

void MoveXYAnchorEffect::setSectionAnchor(Render::RenderObjectContext& context,
                                          const std::shared_ptr<EffectBase>& effect, int32_t point, uint32_t flags)
{
    std::array<int32_t, 3> indices;
    if (!positionGroup || positionGroup->members.size() < 2 || !sectionValueIndices(context, point, indices))
        return;
    // Taken from the stored values rather than evaluated at the frame, so the handle sits on what
    // a drag will change.
    const Vector4 position{float(positionGroup->members[0]->getPointValue(indices[0])),
                           float(positionGroup->members[1]->getPointValue(indices[1])), 0, 1};
    // The stored values do not depend on the time, but the matrix does: the move must come before
    // it, or the handle would be placed with the view of another frame.
    moveContextTo(context, getPointFrame(*context.object, point));
    const Matrix4 matrix = getObjectMatrix(context.getOutputView());
    addStoredPointAnchor(*context.anchors, context.object, effect, point, position, matrix, matrix, flags);
}

// The path follows the two values through the object's matrix at that time, so it shows the
// object's own motion as well. Without both members it falls back to the object's origin.
MoveXYAnchorEffect::Vector4 MoveXYAnchorEffect::getAnchorPosition(Render::RenderObjectContext& context, double time)
{
    moveContextTo(context, time);
    const Matrix4 matrix = getObjectMatrix(context.getOutputView());
    if (!positionGroup || positionGroup->members.size() < 2)
        return Anchor::transform(matrix, 0, 0, 0);
    const float x = float(positionGroup->members[0]->getValueAtPosition(context, time));
    const float y = float(positionGroup->members[1]->getValueAtPosition(context, time));
    return Anchor::transform(matrix, x, y, 0);
}

} // namespace Effect
