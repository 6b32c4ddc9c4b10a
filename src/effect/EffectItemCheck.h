#pragma once

#include "effect/EffectItem.h"

namespace Effect {

// On/off (kinds 2, 3 and 102). Its text is "1" or "0".
class EffectItemCheck : public EffectItem {
public:
    EffectItemCheck(EffectItemList& owner, ItemName name, bool value, uint8_t kind = KindCheck);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    uint8_t value = 0;
    // Without it the item has no control.
    uint8_t shown = 1;

protected:
    EffectItemCheck(const EffectItemCheck& source, int);
};

// A check shown as a toggle button that shares its row with others.
class EffectItemCheckButton : public EffectItemCheck {
public:
    EffectItemCheckButton(EffectItemList& owner, ItemName name, bool value, float left, float right);

    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    // The button's edges as fractions of the row's width.
    float left;
    float right;
};

// A check parameter of a script, passed to the script as an integer.
class EffectItemCheckInteger : public EffectItemCheck {
public:
    EffectItemCheckInteger(EffectItemList& owner, ItemName name, bool value);
};

} // namespace Effect
