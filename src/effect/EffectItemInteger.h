#pragma once

#include "effect/EffectItem.h"

namespace Effect {

// An integer (kinds 0 and 200). The range is the control's; the value itself
// is never clamped.
class EffectItemInteger : public EffectItem {
public:
    EffectItemInteger(EffectItemList& owner, ItemName name, int32_t value, int32_t minimum, int32_t maximum,
                      uint8_t kind = KindInteger);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    int32_t value;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
    // Shown by the control in place of 0, or null.
    const wchar_t* zeroText = nullptr;
    uint8_t shown = 1;

protected:
    EffectItemInteger(const EffectItemInteger& source, int);
};

// The number of layers below a control effect that it governs (0 = all).
class EffectItemLayerRange : public EffectItemInteger {
public:
    EffectItemLayerRange(EffectItemList& owner, ItemName name, int32_t value, int32_t minimum, int32_t maximum);
};

// A scene id.
class EffectItemScene : public EffectItemInteger {
public:
    EffectItemScene(EffectItemList& owner, ItemName name, int32_t value, int32_t minimum, int32_t maximum);
};

} // namespace Effect
