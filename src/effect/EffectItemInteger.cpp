/*
 * Keeps one 32-bit integer with its default and limits, and turns it into text and a control. The
 * limits are carried along but not applied: neither the constructors nor fromString pull the value
 * into them. The layer range and scene items just pass their kind to the base constructor, and
 * createControl picks the control by that kind.
 */
#include "effect/EffectItemInteger.h"

#include "effect/ItemCast.h"

namespace Effect {

EffectItemInteger::EffectItemInteger(EffectItemList& owner, ItemName name, int32_t value, int32_t minimum,
                                     int32_t maximum, uint8_t kind)
    : EffectItem(owner, kind, std::move(name)), value(value), defaultValue(value), minimum(minimum), maximum(maximum)
{
}

EffectItemInteger::EffectItemInteger(const EffectItemInteger& source, int)
    : EffectItem(source, 0), value(source.value), defaultValue(source.defaultValue), minimum(source.minimum),
      maximum(source.maximum), zeroText(source.zeroText), shown(source.shown)
{
}

void EffectItemInteger::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemInteger>(other, "Effect::EffectItemInteger::copyValue");
    // zeroText and shown stay the receiver's own here, while clone takes them over as well.
    value = item.value;
    defaultValue = item.defaultValue;
    minimum = item.minimum;
    maximum = item.maximum;
}

bool EffectItemInteger::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemInteger>(other);
    // Two items with value 5 are equal even when their defaults or ranges differ.
    return item && item->value == value;
}

std::unique_ptr<EffectItem> EffectItemInteger::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemInteger(*this, 0));
}

std::string EffectItemInteger::toString() const
{
    return std::to_string(value);
}

void EffectItemInteger::fromString(const std::string& text)
{
    // std::stoi throws on text without a leading number or beyond the range of int, and value then
    // keeps its old number.
    value = std::stoi(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemInteger::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    // A scene item gets its control whatever shown says; the other two kinds give null while
    // hidden.
    switch (kind) {
    case KindScene:
        return makeControl(ItemControlKind::Scene, parent, effect);
    case KindLayerRange:
        return shown ? makeControl(ItemControlKind::LayerRange, parent, effect) : nullptr;
    case KindInteger:
        return shown ? makeControl(ItemControlKind::Integer, parent, effect) : nullptr;
    default:
        return {};
    }
}

EffectItemLayerRange::EffectItemLayerRange(EffectItemList& owner, ItemName name, int32_t value, int32_t minimum,
                                           int32_t maximum)
    : EffectItemInteger(owner, std::move(name), value, minimum, maximum, KindLayerRange)
{
}

EffectItemScene::EffectItemScene(EffectItemList& owner, ItemName name, int32_t value, int32_t minimum,
                                 int32_t maximum)
    : EffectItemInteger(owner, std::move(name), value, minimum, maximum, KindScene)
{
}

} // namespace Effect
