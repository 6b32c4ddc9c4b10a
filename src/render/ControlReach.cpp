/*
 * Works out how far down the layers a control object reaches, from the layer range of its first
 * effect.
 */
#include "render/ControlReach.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"

namespace Render {

int64_t getLayerCount(Effect::EffectBase& effect)
{
    const int32_t value = effect.getLayerRange().value;
    if (value == 0)
        return Edit::Scene::reachAll;
    return value < 0 ? 0 : value;
}

int64_t getLastGovernedLayer(const Edit::Object& object, bool onlyWithRange)
{
    const int64_t layer = object.layer;
    // Without a first effect only the object's own layer counts; layer 5 with a range of 3 gives
    // 8.
    if ((onlyWithRange && !object.hasLayerRange) || object.effects.empty() || !object.effects.front())
        return layer;
    return layer + getLayerCount(*object.effects.front());
}

} // namespace Render
