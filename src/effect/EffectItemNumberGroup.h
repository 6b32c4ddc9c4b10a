#pragma once

#include <vector>

#include "effect/EffectItem.h"

namespace Render {
class RenderObjectContext;
}

namespace Effect {

class EffectItemNumber;

// Number items that move together as one point (X, Y, Z of a position),
// kind 201. Its text is "1" or "0" (linked).
class EffectItemNumberGroup : public EffectItem {
public:
    // Points every member's group at this group.
    EffectItemNumberGroup(EffectItemList& owner, std::vector<EffectItemNumber*> members, bool linked = true,
                          ItemName name = L"Group");

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES

    // "[X,Y,Z]".
    std::wstring getMemberNames() const;
    bool isAtEditablePoint(const Render::RenderObjectContext& context) const;

    std::vector<EffectItemNumber*> members;
    uint8_t linked;

private:
    EffectItemNumberGroup(const EffectItemNumberGroup& source, int);
};

} // namespace Effect
