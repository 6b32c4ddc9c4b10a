/*
 * Records an effect's state around an edit and puts it back. The caller captures once before and
 * once after the change, lets commit strip both records down to the difference, and later passes
 * the effect to restore on the record wanted.
 */
#include "effect/EffectUndoUpdate.h"

#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemText.h"
#include "system/Exception.h"

namespace Effect {

void EffectUndoUpdate::capture(const EffectBase& effect)
{
    clones.clear();
    clones.reserve(effect.items.size());
    for (const EffectItem* item : effect.items)
        clones.push_back(item->clone());
    disabled = effect.disabled;
    locked = effect.locked;
}

// Works on both records in step, so index i stays the same item. If only the second of three items
// changed, both keep a clone at index 1 alone. False means nothing differs, flags included.
bool EffectUndoUpdate::commit(EffectUndoUpdate& before, EffectUndoUpdate& after)
{
    if (before.clones.size() != after.clones.size())
        throw System::Exception::message("Effect::EffectUndoUpdate::commit", "different number of items.");
    bool changed = false;
    for (size_t i = 0; i < before.clones.size(); ++i) {
        std::unique_ptr<EffectItem>& a = before.clones[i];
        std::unique_ptr<EffectItem>& b = after.clones[i];
        if (!a || !b)
            continue;
        if (a->isEqual(*b)) {
            a.reset();
            b.reset();
            continue;
        }
        if (a->kind == EffectItem::KindText) {
            auto* textA = dynamic_cast<EffectItemText*>(a.get());
            auto* textB = dynamic_cast<EffectItemText*>(b.get());
            if (textA && textB)
                EffectItemText::reduceToDifference(*textA, *textB);
        }
        changed = true;
    }
    return changed || before.disabled != after.disabled || before.locked != after.locked;
}

// Items without a clone keep their present value, so the effect must be in the state on the other
// side of the recorded edit.
void EffectUndoUpdate::restore(const std::shared_ptr<EffectBase>& effect, Edit::UpdateSection& edit) const
{
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
    if (clones.size() != effect->items.size())
        throw System::Exception::message("Effect::EffectUndoUpdate::restore", "different number of items.");
    for (size_t i = 0; i < clones.size(); ++i)
        if (clones[i])
            effect->items[i]->copyValue(*clones[i]);
    effect->disabled = disabled;
    effect->locked = locked;
}

// Meaningful after commit, as a fresh capture holds a clone for every item. A record with only
// flag changes gives false.
bool EffectUndoUpdate::hasOnlyEffectItem(const EffectItemList& items, const EffectItem* item) const
{
    if (clones.size() != items.size())
        throw System::Exception::message("Effect::EffectUndoUpdate::hasOnlyEffectItem", "different number of items.");
    bool any = false;
    for (size_t i = 0; i < clones.size(); ++i) {
        if (!clones[i])
            continue;
        if (items[i] != item)
            return false;
        any = true;
    }
    return any;
}

} // namespace Effect
