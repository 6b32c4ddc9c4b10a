#pragma once

// Small real effects for model tests: an integer item class and one effect
// class whose role, media and type are chosen per test.
#include "edit/Object.h"
#include "effect/EffectBase.h"

#include <memory>
#include <string>

namespace EditTest {

class IntItem : public Effect::EffectItem {
public:
    IntItem(Effect::EffectItemList& owner, uint8_t kind, std::wstring name, int value = 0)
        : EffectItem(owner, kind, std::move(name)), value(value)
    {
    }
    void copyValue(const EffectItem& other) override { value = static_cast<const IntItem&>(other).value; }
    bool isEqual(const EffectItem& other) const override { return value == static_cast<const IntItem&>(other).value; }
    std::unique_ptr<EffectItem> clone() const override { return std::unique_ptr<EffectItem>(new IntItem(*this, 0)); }
    std::string toString() const override { return std::to_string(value); }
    void fromString(const std::string& text) override { value = std::stoi(text); }

    int value;

private:
    IntItem(const IntItem& source, int) : EffectItem(source, 0), value(source.value) {}
};

// A control effect with a layer range (the group-control shape).
class RangeControl : public Effect::EffectBase {
public:
    explicit RangeControl(const wchar_t* name = L"グループ制御", int range = 0)
        : EffectBase(name, Effect::RoleControl, 0, Effect::MediaSceneChange),
          layers(items, Effect::EffectItem::KindLayerRange, L"対象レイヤー数", range)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<RangeControl>(name); }
    IntItem layers;
};

inline std::shared_ptr<RangeControl> addRangeControl(Edit::Object& object, int range)
{
    auto effect = std::make_shared<RangeControl>(L"グループ制御", range);
    object.effects.push_back(effect);
    object.hasLayerRange = true;
    return effect;
}

} // namespace EditTest
