// Drags of the handles a script publishes with `setanchor`.
#include "effect/script/ScriptEffect.h"

#include "anchor/AnchorEvent.h"
#include "edit/Object.h"
#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemNumber.h"

#include <algorithm>

namespace Effect {

namespace {

// The handles of this name move the script's tracks instead of a list.
constexpr const char* TrackAnchors = "track";

} // namespace

bool ScriptEffect::anchorEvent(Anchor::AnchorEvent& event)
{
    if (event.mode != Anchor::AnchorEvent::ModeDrag)
        return false;
    dragAnchor(event);
    return true;
}

void ScriptEffect::dragAnchor(Anchor::AnchorEvent& event)
{
    const AnchorEffectBase::Vector4 moved =
        AnchorEffectBase::unprojectMoveDelta(event, event.position, event.matrix, event.lastX, event.lastY);
    const float delta[3] = {moved[0] - event.currentPosition[0], moved[1] - event.currentPosition[1],
                            moved[2] - event.currentPosition[2]};
    event.currentPosition = moved;
    const size_t dimensions = (event.flags & AnchorThreeValues) ? 3 : (event.flags & AnchorTwoValues) ? 2 : 0;
    if (dimensions == 0)
        return;

    if (event.name == TrackAnchors) {
        const int32_t middlePoints = event.object ? event.object->sectionCount() - 1 : 0;
        for (size_t d = 0; d < dimensions; ++d)
            if (EffectItemNumber* track = getTrackItem(int(d)); track && delta[d] != 0.0f)
                track->applyAtTarget(event.targetId, middlePoints, delta[d], true);
        return;
    }

    // The handle carries its list's whole value count; a point beyond it
    // changes nothing.
    if (event.targetId < 0 || event.index < 0)
        return;
    std::vector<float> values = getParamArray(event.name);
    values.resize(size_t(event.index), 0.0f);
    const size_t first = dimensions * size_t(event.targetId);
    if (first + dimensions > values.size())
        return;
    for (size_t d = 0; d < dimensions; ++d)
        values[first + d] += delta[d];
    setParamArray(event.name, values);
}

} // namespace Effect
