/*
 * Turns layer numbers into a moving 3D position: each stored point names a layer, the object found
 * there supplies x, y and z for that point, and three private axis items interpolate between the
 * points. The axes need this item's movement, flags and number of values before the loop fills
 * them by index.
 */
#include "effect/EffectItemLayerObject.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "render/RenderObjectContext.h"

namespace Effect {

EffectItemLayerObject::EffectItemLayerObject(EffectItemList& owner, ItemName name, double defaultValue,
                                             double minimum, double maximum, double step)
    : EffectItemNumber(owner, std::move(name), defaultValue, minimum, maximum, step)
{
}

EffectItemLayerObject::~EffectItemLayerObject() = default;

std::array<float, 3> EffectItemLayerObject::getTargetPosition(const Render::RenderObjectContext& context)
{
    EffectItemNumber* axes[3] = {&x, &y, &z};
    for (EffectItemNumber* axis : axes) {
        axis->movement = movement;
        axis->flags = flags;
        axis->curve = curve;
        axis->params = params;
        axis->values.assign(values.size(), 0);
    }

    // The targets are asked where they stand without the view this context
    // has collected so far.
    Render::RenderObjectContext probe = context;
    probe.view = OutputView{};
    probe.view.frameSizeSource = context.view.frameSizeSource;

    for (size_t i = 0; i < values.size(); ++i) {
        // Layers count from 1 here and from 0 in the lookup, so a value of 3 searches layer 2.
        const int32_t layer = values[i] / scale;
        std::shared_ptr<Edit::Object> target;
        if (layer >= 1 && context.scene)
            target = context.scene->findEnabledObject(layer - 1, context.frame, MediaVideo);
        if (!target || target->effects.size() < 2 || !target->effects[0] || target->effects[0]->role != RoleInput ||
            !target->effects[1]) {
            // A point without a usable target stands at the origin and keeps its index.
            x.values[i] = y.values[i] = z.values[i] = 0;
            continue;
        }
        probe.bindObject(target);
        const OutputView view = target->effects[1]->getOutputView(probe);
        // Stored directly, without the axis limits: at scale 100 a position of 12.5 becomes 1250.
        x.values[i] = roundToInt(static_cast<float>(x.scale) * view.positionX);
        y.values[i] = roundToInt(static_cast<float>(y.scale) * view.positionY);
        z.values[i] = roundToInt(static_cast<float>(z.scale) * view.positionZ);
    }
    // The caller's context is used because probe may now be bound to a target.
    return {static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
            static_cast<float>(z.getValue(context))};
}

} // namespace Effect
