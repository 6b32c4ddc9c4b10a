/*
 * Holds a choice as an option number in memory and as the option's label in text. Saving looks the
 * label up from the number and loading goes the other way, both through the item's option list.
 * Legacy text is first tried as a short number and then as a label. The button variant changes
 * only the control that is created and the two floats it carries.
 */
#include "effect/EffectItemSelect.h"

#include <stdexcept>

#include "effect/ItemCast.h"
#include "effect/Translation.h"
#include "system/Strings.h"

namespace Effect {

bool readLegacyOption(const EffectItemSelect::SharedList& list, const std::string& text, int32_t& value)
{
    // Longer text is left for the caller to read as a label. Both false returns come before value
    // is written, so the caller's current choice survives a failed attempt.
    if (text.size() > 2)
        return false;
    int32_t number;
    try {
        number = std::stoi(text);
    } catch (const std::exception&) {
        return false;
    }
    value = list.hasValue(number) ? number : list.smallestValue();
    return true;
}

EffectItemSelect::EffectItemSelect(EffectItemList& owner, ItemName name, int32_t value, const SharedList* list,
                                   uint8_t kind)
    : EffectItem(owner, kind, std::move(name)), list(list), value(value)
{
}

// The raw pointer is taken before the shared pointer is moved: list is declared ahead of
// listOwner, so it is initialized first. Swapping those two fields would store null in list.
EffectItemSelect::EffectItemSelect(EffectItemList& owner, ItemName name, int32_t value,
                                   std::shared_ptr<const SharedList> list, uint8_t kind)
    : EffectItem(owner, kind, std::move(name)), list(list.get()), value(value), listOwner(std::move(list))
{
}

// Sharing listOwner keeps the list alive for the copy even after the source is gone.
EffectItemSelect::EffectItemSelect(const EffectItemSelect& source, int)
    : EffectItem(source, 0), list(source.list), value(source.value), listOwner(source.listOwner)
{
}

void EffectItemSelect::copyValue(const EffectItem& other)
{
    // Only the number is copied, so it keeps its meaning only if both items use lists with the
    // same numbering.
    value = itemCast<EffectItemSelect>(other, "Effect::EffectItemSelect::copyValue").value;
}

bool EffectItemSelect::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemSelect>(other);
    return item && item->value == value;
}

std::unique_ptr<EffectItem> EffectItemSelect::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemSelect(*this, 0));
}

std::string EffectItemSelect::toString() const
{
    // A value without an option (a font item on a system without fonts)
    // writes nothing, which reads back as the item's default: the save
    // goes on instead of failing for the whole project.
    if (!list->hasValue(value))
        return {};
    return System::toUtf8(list->getSourceLabel(value));
}

void EffectItemSelect::fromString(const std::string& text)
{
    const std::wstring label = System::fromUtf8(text);
    // An unknown label keeps the present value, which is how empty text ends up as the default on
    // a new item.
    if (!list->contains(label))
        return;
    const int32_t found = list->findValue(label);
    value = list->hasValue(found) ? found : list->smallestValue();
}

void EffectItemSelect::fromLegacyString(const std::string& text, const std::wstring&, const std::wstring&, bool)
{
    if (!readLegacyOption(*list, text, value))
        fromString(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemSelect::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    // The kind picks the control here, so a font item needs no override of its own.
    return makeControl(kind == KindFont ? ItemControlKind::FontSelect : ItemControlKind::Select, parent, effect);
}

EffectItemSelectButton::EffectItemSelectButton(EffectItemList& owner, ItemName name, int32_t value,
                                               const SharedList* list, float left, float right)
    : EffectItemSelect(owner, std::move(name), value, list, KindSelectButton), left(left), right(right)
{
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemSelectButton::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::SelectButton, parent, effect);
}

} // namespace Effect
