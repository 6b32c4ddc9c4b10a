/*
 * Implements the two item kinds that carry no value, a button and a group heading. Their value
 * methods therefore do nothing: copying and reading leave the item as it is, the text is empty and
 * comparisons succeed. The button asks for a control, while the heading keeps the base class's
 * empty answer.
 */
#include "effect/EffectItemButton.h"

#include "effect/ItemCast.h"

namespace Effect {

EffectItemButton::EffectItemButton(EffectItemList& owner, ItemName name, float left, float right)
    : EffectItem(owner, KindButton, std::move(name)), left(left), right(right)
{
}

EffectItemButton::EffectItemButton(const EffectItemButton& source, int)
    : EffectItem(source, 0), action(source.action), left(source.left), right(source.right)
{
}

void EffectItemButton::copyValue(const EffectItem&) {}

// True even for an item of another kind, since the argument is not looked at. Different edges or
// actions do not count as a change either.
bool EffectItemButton::isEqual(const EffectItem&) const
{
    return true;
}

std::unique_ptr<EffectItem> EffectItemButton::clone() const
{
    // The constructor is private, which make_unique could not reach.
    return std::unique_ptr<EffectItem>(new EffectItemButton(*this, 0));
}

std::string EffectItemButton::toString() const
{
    return {};
}

void EffectItemButton::fromString(const std::string&) {}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemButton::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::Button, parent, effect);
}

EffectItemGroupLabel::EffectItemGroupLabel(EffectItemList& owner, ItemName name)
    : EffectItem(owner, KindGroupLabel, std::move(name))
{
    // Clones get this flag through the base constructor, which copies it from the source.
    notPersisted = 1;
}

EffectItemGroupLabel::EffectItemGroupLabel(const EffectItemGroupLabel& source, int) : EffectItem(source, 0) {}

void EffectItemGroupLabel::copyValue(const EffectItem&) {}

bool EffectItemGroupLabel::isEqual(const EffectItem&) const
{
    return true;
}

std::unique_ptr<EffectItem> EffectItemGroupLabel::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemGroupLabel(*this, 0));
}

std::string EffectItemGroupLabel::toString() const
{
    return {};
}

void EffectItemGroupLabel::fromString(const std::string&) {}

} // namespace Effect
