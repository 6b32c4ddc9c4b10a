#pragma once

#include <functional>

#include "effect/EffectItem.h"

namespace Effect {

// A push button without a value (kind 202).
class EffectItemButton : public EffectItem {
public:
    using Action = std::function<void(Component::EffectItemBaseControl& control)>;

    EffectItemButton(EffectItemList& owner, ItemName name, float left = 0.0f, float right = 1.0f);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    // Set by the owning effect; empty until then.
    Action action;
    float left;
    float right;

private:
    EffectItemButton(const EffectItemButton& source, int);
};

// The heading of the items that follow it (kind 203); its hidden flag is the
// heading's folded state. An empty name ends a group without a heading.
class EffectItemGroupLabel : public EffectItem {
public:
    EffectItemGroupLabel(EffectItemList& owner, ItemName name);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES

private:
    EffectItemGroupLabel(const EffectItemGroupLabel& source, int);
};

} // namespace Effect
