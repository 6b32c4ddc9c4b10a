/*
 * Turns the items of a group object into what its governed objects need: a world matrix, a
 * projection and a plain flag for pictures, left and right gains for sound. controlVideo and
 * controlAudio store these in members that the getters hand out later. Each looks for an enclosing
 * group in the context and combines that group's stored result with its own, so an outer group has
 * to be evaluated before the groups inside it.
 */
#include "effect/builtin/GroupControl.h"

#include "edit/Object.h"
#include "media/RenderBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

namespace {

constexpr const wchar_t* Category = L"オブジェクト制御";
constexpr float PercentToFactor = 0.01f;

float valueAt(const EffectItemNumber& item, const Render::RenderObjectContext& context)
{
    return float(item.getValue(context));
}

} // namespace

GroupControl::GroupControl() : EffectOf(Name, RoleControl, MediaVideo, MediaVideo, Category)
{
    positionGroup = &position;
    sizeItem = &zoom;
}

// Built by appending each step on the right, so the factor order is the order of application;
// swapping two factors changes the result. A zoom of 250 gives s = 2.5 on the three axes.
Matrix4 GroupControl::ownTransform(const Render::RenderObjectContext& context) const
{
    namespace M = ViewMatrix;
    const float s = valueAt(zoom, context) * PercentToFactor;
    Matrix4 m = M::multiply(M::rotationZ(valueAt(rotationZ, context) * M::DegreeToRadian),
                            M::rotationY(valueAt(rotationY, context) * M::DegreeToRadian));
    m = M::multiply(m, M::rotationX(valueAt(rotationX, context) * M::DegreeToRadian));
    m = M::multiply(m, M::scaling(s, s, s));
    return M::multiply(m, M::translation(valueAt(x, context), valueAt(y, context), valueAt(z, context)));
}

void GroupControl::controlVideo(Render::RenderObjectContext& context)
{
    const Matrix4 own = ownTransform(context);
    // Compares the raw item values exactly, so a turn of 360 degrees is not plain although it
    // changes nothing visible. x and y are left out because a move within the plane is still
    // plain.
    auto ownPlain = [&] {
        return valueAt(zoom, context) == 100.0f && valueAt(z, context) == 0.0f &&
               valueAt(rotationZ, context) == 0.0f && valueAt(rotationY, context) == 0.0f &&
               valueAt(rotationX, context) == 0.0f;
    };
    // The walk names the enclosing group as the view's group while this
    // one's task is queued.
    const auto* parent = dynamic_cast<const GroupControl*>(
        context.view.groupObject && !context.view.groupObject->effects.empty()
            ? context.view.groupObject->effects.front().get()
            : nullptr);
    // The parent's matrix already contains its own ancestors, so one multiplication covers any
    // depth of nesting. A group that finds itself here counts as outermost; otherwise it would
    // multiply in its own previous matrix.
    if (parent && parent != this) {
        worldMatrix = ViewMatrix::multiply(own, parent->worldMatrix);
        projectionMatrix = parent->projectionMatrix;
        plain = parent->plain && ownPlain();
        return;
    }
    worldMatrix = own;
    // The scene's perspective with its vanishing point moved to the group.
    OutputView centre;
    centre.positionX = valueAt(x, context);
    centre.positionY = valueAt(y, context);
    const Media::RenderBuffer* frame = context.view.frameSizeSource;
    projectionMatrix = centre.getScreenMatrix(frame ? uint32_t(frame->width) : 0u, frame ? uint32_t(frame->height) : 0u);
    plain = ownPlain();
}

// Works on a copy, so the context's view stays as it was; only the position is added, not rotation
// or zoom.
OutputView GroupControl::getOutputView(Render::RenderObjectContext& context)
{
    OutputView view = context.view;
    view.positionX += valueAt(x, context);
    view.positionY += valueAt(y, context);
    view.positionZ += valueAt(z, context);
    return view;
}

GroupAudioControl::GroupAudioControl() : EffectOf(Name, RoleControl, MediaAudio, MediaAudio, Category) {}

void GroupAudioControl::controlAudio(Render::RenderObjectContext& context)
{
    const float v = valueAt(volume, context) * PercentToFactor;
    const float b = valueAt(balance, context);
    // Balance only lowers the side it moves away from. Volume 50 and balance 40 give v = 0.5, left
    // 0.5 * 60 * 0.01 = 0.3 and right 0.5; balance -100 silences the right.
    float left = v, right = v;
    if (b > 0)
        left = v * (100.0f - b) * PercentToFactor;
    else if (b < 0)
        right = v * (100.0f + b) * PercentToFactor;
    if (const auto* parent = dynamic_cast<const GroupAudioControl*>(
            context.groupAudioObject && !context.groupAudioObject->effects.empty()
                ? context.groupAudioObject->effects.front().get()
                : nullptr);
        parent && parent != this) {
        left *= parent->leftGain;
        right *= parent->rightGain;
    }
    leftGain = left;
    rightGain = right;
}

} // namespace Effect
