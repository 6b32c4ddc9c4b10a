#pragma once

// The undo record of an effect's parameter values and flags. It belongs to
// the effect namespace (it knows items only through their own operations)
// and lives beside the undo service that is its one user.
#include "effect/EffectItem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {
class UpdateSection;
}

namespace Effect {

class EffectBase;

// One clone per item, in item order; after a commit only the entries of
// items that changed hold a clone (text clones reduced to the changed
// middle).
struct EffectUndoUpdate {
    std::vector<std::unique_ptr<EffectItem>> clones;
    uint8_t disabled = 0;
    uint8_t locked = 0;

    void capture(const EffectBase& effect);
    static bool commit(EffectUndoUpdate& before, EffectUndoUpdate& after);
    void restore(const std::shared_ptr<EffectBase>& effect, Edit::UpdateSection& edit) const;
    // True when some entry holds a clone and every such entry stands at the
    // index of the given item in the effect's item list.
    bool hasOnlyEffectItem(const EffectItemList& items, const EffectItem* item) const;
};

} // namespace Effect
