#pragma once

#include "effect/EffectItem.h"

namespace Effect {

// Multi-line text (kind 4). Its value text escapes "\" as "\\" and every line
// break as "\n", so that one ini line holds it.
class EffectItemText : public EffectItem {
public:
    EffectItemText(EffectItemList& owner, ItemName name, std::wstring text);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    void fromLegacyString(const std::string& text, const std::wstring& key, const std::wstring& effectName,
                          bool isNumber) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    // Undo snapshots of long texts keep only the part that changed: both
    // snapshots lose their common prefix and suffix, whose lengths they keep.
    static void reduceToDifference(EffectItemText& before, EffectItemText& after);

    std::wstring text;
    int32_t prefixLength = 0;
    int32_t suffixLength = 0;

private:
    EffectItemText(const EffectItemText& source, int);
};

// One-line text (kinds 5, 100 and 101).
class EffectItemString : public EffectItem {
public:
    EffectItemString(EffectItemList& owner, ItemName name, std::wstring text, uint8_t kind = KindString);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    std::wstring text;

private:
    EffectItemString(const EffectItemString& source, int);
};

} // namespace Effect
