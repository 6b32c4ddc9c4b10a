#pragma once

#include <array>
#include <memory>

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"

namespace Effect {

// A number item whose value names a layer (1-based; 0 none): the target a
// camera follows. At each of its points it takes the current position of the
// object on the named layer, and moves between them with its own movement.
class EffectItemLayerObject : public EffectItemNumber {
public:
    EffectItemLayerObject(EffectItemList& owner, ItemName name, double defaultValue, double minimum,
                          double maximum, double step);
    ~EffectItemLayerObject() override;

    // The position the target follows at the context's moment. Uses the
    // item's own X, Y and Z, private to the rendering thread's call.
    std::array<float, 3> getTargetPosition(const Render::RenderObjectContext& context);

private:
    EffectItemList ownItems;
    EffectItemNumber x{ownItems, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{ownItems, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{ownItems, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup xyz{ownItems, {&x, &y, &z}};
};

} // namespace Effect
