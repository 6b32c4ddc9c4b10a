/*
 * Ties several number items together under one linked switch. The group keeps raw pointers to its
 * members, and the constructor sets the pointer back from each of them. Copying, comparing, saving
 * and loading deal with the switch alone; the numbers stay with the members.
 */
#include "effect/EffectItemNumberGroup.h"

#include <algorithm>

#include "effect/EffectItemNumber.h"
#include "effect/ItemCast.h"
#include "effect/Translation.h"

namespace Effect {

EffectItemNumberGroup::EffectItemNumberGroup(EffectItemList& owner, std::vector<EffectItemNumber*> members,
                                             bool linked, ItemName name)
    : EffectItem(owner, KindNumberGroup, std::move(name)), members(std::move(members)), linked(linked ? 1 : 0)
{
    // Goes through this->members because the parameter of the same name has already been moved
    // from and is empty by now. A null entry is not allowed.
    for (EffectItemNumber* member : this->members)
        member->group = this;
}

// The copy lists the same member objects and leaves their group pointer as it is.
EffectItemNumberGroup::EffectItemNumberGroup(const EffectItemNumberGroup& source, int)
    : EffectItem(source, 0), members(source.members), linked(source.linked)
{
}

void EffectItemNumberGroup::copyValue(const EffectItem& other)
{
    linked = itemCast<EffectItemNumberGroup>(other, "Effect::EffectItemNumberGroup::copyValue").linked;
}

bool EffectItemNumberGroup::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemNumberGroup>(other);
    return item && item->linked == linked;
}

std::unique_ptr<EffectItem> EffectItemNumberGroup::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemNumberGroup(*this, 0));
}

std::string EffectItemNumberGroup::toString() const
{
    return linked ? "1" : "0";
}

void EffectItemNumberGroup::fromString(const std::string& text)
{
    linked = std::stoi(text) != 0 ? 1 : 0;
}

std::wstring EffectItemNumberGroup::getMemberNames() const
{
    std::wstring text = L"[";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i)
            text += L',';
        text += translateItemName(members[i]->name);
    }
    text += L']';
    return text;
}

bool EffectItemNumberGroup::isAtEditablePoint(const Render::RenderObjectContext& context) const
{
    // The member with the most values decides: counts of 1, 3 and 2 pass on 3, and an empty group
    // passes on 0.
    size_t largest = 0;
    for (const EffectItemNumber* member : members)
        largest = std::max(largest, member->values.size());
    return EffectItemNumber::isEditableAt(context, largest);
}

} // namespace Effect
