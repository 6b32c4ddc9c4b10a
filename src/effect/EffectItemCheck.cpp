/*
 * Implements the on/off items, whose value is kept as 0 or 1 in one byte. The toggle button and
 * the script check reuse the plain check's copying, comparing and text, and differ in their kind
 * code and, for the button, in the control they ask for.
 */
#include "effect/EffectItemCheck.h"

#include "effect/ItemCast.h"

namespace Effect {

EffectItemCheck::EffectItemCheck(EffectItemList& owner, ItemName name, bool value, uint8_t kind)
    : EffectItem(owner, kind, std::move(name)), value(value ? 1 : 0)
{
}

EffectItemCheck::EffectItemCheck(const EffectItemCheck& source, int)
    : EffectItem(source, 0), value(source.value), shown(source.shown)
{
}

void EffectItemCheck::copyValue(const EffectItem& other)
{
    value = itemCast<EffectItemCheck>(other, "Effect::EffectItemCheck::copyValue").value;
}

bool EffectItemCheck::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemCheck>(other);
    return item && item->value == value;
}

// Derived checks inherit this, so their snapshot is a plain EffectItemCheck that keeps the kind
// code and the value but not a button's edges.
std::unique_ptr<EffectItem> EffectItemCheck::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemCheck(*this, 0));
}

std::string EffectItemCheck::toString() const
{
    return value ? "1" : "0";
}

void EffectItemCheck::fromString(const std::string& text)
{
    // Numbers other than 0 are folded to 1, so "2" and "-1" both read as on and isEqual can
    // compare the bytes directly. Text that does not start with a number makes stoi throw, and the
    // value stays as it was.
    value = std::stoi(text) != 0 ? 1 : 0;
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemCheck::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    if (!shown)
        return {};
    return makeControl(ItemControlKind::Check, parent, effect);
}

EffectItemCheckButton::EffectItemCheckButton(EffectItemList& owner, ItemName name, bool value, float left,
                                             float right)
    : EffectItemCheck(owner, std::move(name), value, KindCheckButton), left(left), right(right)
{
}

// Does not look at shown, unlike the plain check.
std::shared_ptr<Component::EffectItemBaseControl> EffectItemCheckButton::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::CheckButton, parent, effect);
}

EffectItemCheckInteger::EffectItemCheckInteger(EffectItemList& owner, ItemName name, bool value)
    : EffectItemCheck(owner, std::move(name), value, KindScriptCheck)
{
}

} // namespace Effect
