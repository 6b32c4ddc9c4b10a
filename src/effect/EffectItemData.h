#pragma once

#include <vector>

#include "effect/EffectItem.h"

namespace Effect {

// A fixed-size byte block (kind 19), at most 1024 bytes; its text is two
// lower-case hex digits per byte.
class EffectItemData : public EffectItem {
public:
    static constexpr size_t MaxSize = 1024;

    EffectItemData(EffectItemList& owner, ItemName name, size_t size, const void* initial = nullptr);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES

    std::vector<uint8_t> bytes;

private:
    EffectItemData(const EffectItemData& source, int);
};

} // namespace Effect
