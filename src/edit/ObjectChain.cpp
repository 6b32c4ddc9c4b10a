// Reordering, removing and copying the effects of an object's chain, and
// splitting an object with its chain.
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"

#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "system/Exception.h"

#include <algorithm>

namespace Edit {

namespace {

bool isFilter(const Object::EffectPtr& effect)
{
    return effect && effect->role == Effect::RoleFilter;
}

} // namespace

void Object::removeEffect(const EffectPtr& effect)
{
    auto it = std::find(effects.begin(), effects.end(), effect);
    if (it == effects.end())
        return;
    // With filters A, B and C, removing A first swaps to B, A, C and then erases it, leaving B, C.
    // A chain of one, or one that begins with something other than a filter, keeps its first
    // effect.
    if (it == effects.begin()) {
        if (effects.size() < 2 || !isFilter(effects[0]) || !isFilter(effects[1]))
            return;
        moveEffectDown(effect);
    }
    removeEffectsIf([&](const EffectPtr& e) { return e == effect; });
}

void Object::moveEffectUp(const EffectPtr& effect)
{
    auto it = std::find(effects.begin(), effects.end(), effect);
    // Both neighbours must be filters, so a filter cannot pass an effect of another role; a
    // request that fails this is ignored.
    if (it == effects.end() || it == effects.begin() || !isFilter(*it) || !isFilter(*(it - 1)))
        return;
    std::iter_swap(it, it - 1);
}

void Object::moveEffectDown(const EffectPtr& effect)
{
    auto it = std::find(effects.begin(), effects.end(), effect);
    if (it == effects.end() || it + 1 == effects.end() || !isFilter(*it) || !isFilter(*(it + 1)))
        return;
    std::iter_swap(it, it + 1);
}

void Object::moveLastEffectAfter(const EffectPtr& effect, const EffectPtr& stop)
{
    // The loop carries the last element, so an effect that stands elsewhere in the chain, or is no
    // filter, stays where it is.
    if (effects.empty() || effects.back() != effect || !isFilter(effect))
        return;
    for (size_t i = effects.size() - 1; i > 0; --i) {
        // A copy: after the swap the slot holds the moving effect.
        const EffectPtr previous = effects[i - 1];
        if (!isFilter(previous))
            break;
        std::swap(effects[i - 1], effects[i]);
        if (previous == stop)
            break;
    }
}

void Object::copyEffects(Object& target) const
{
    Effect::EffectService& registry = effectRegistry("Edit::Object::copyEffects");
    // The copies are built aside, so an exception on the way leaves the target's chain as it was.
    std::vector<EffectPtr> copies;
    copies.reserve(effects.size());
    for (const EffectPtr& effect : effects) {
        EffectPtr copy = registry.findEffect(effect->name).createEffect();
        copy->setItemData(*effect);
        copy->disabled = effect->disabled;
        copy->hidden = effect->hidden;
        copy->locked = effect->locked;
        copies.push_back(std::move(copy));
    }
    target.effects = std::move(copies);
    target.hasLayerRange = hasLayerRange;
}

bool Object::split(int frame, Object& left, Object& right, Scene& scene) const
{
    // Each half needs at least one frame: with a range of 100 to 199 the cut may lie from 101 to
    // 199.
    if (frame <= start || frame > end)
        return false;
    for (Object* half : {&left, &right}) {
        half->clipping = clipping;
        half->camera = camera;
        half->layer = layer;
        half->start = start;
        half->end = end;
        half->sectionStarts = sectionStarts;
        half->effectService = effectService;
        copyEffects(*half);
    }
    // Each half reads the values at the cut from its own copy of the chain,
    // so the tables are keyed by the half's own items.
    auto valuesAt = [&](Object& half, int at) {
        // The half is only a reference, so this shared pointer owns nothing and must not outlive
        // the half.
        auto view = std::shared_ptr<Object>(std::shared_ptr<Object>{}, &half);
        return toSectionValueTable(half.getItemValuesAtFrame(view, at, true));
    };
    // Both tables are read while the halves still have the full range and all points; trimming
    // first would change the sections they are read from.
    const Effect::SectionValueTable leftEnd = valuesAt(left, frame - 1);
    const Effect::SectionValueTable rightStart = valuesAt(right, frame);
    const int endPoint = static_cast<int>(sectionStarts.size()) + 1;
    for (const EffectPtr& effect : left.effects)
        for (Effect::EffectItem* item : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                number->setSectionValue(endPoint, &leftEnd);
    for (const EffectPtr& effect : right.effects)
        for (Effect::EffectItem* item : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                number->setSectionValue(0, &rightStart);
    // Going down keeps the lower point numbers valid while points are deleted. For 100 to 199 with
    // points at 120 and 150, a cut at 130 leaves 120 to the left and 150 to the right; a point
    // exactly at the cut goes from both.
    for (int i = static_cast<int>(sectionStarts.size()) - 1; i >= 0; --i) {
        const int g = start + sectionStarts[i];
        if (g >= frame - 1)
            left.deleteSection(i + 1);
        if (g <= frame)
            right.deleteSection(i + 1);
    }
    left.end = frame - 1;
    right.start = frame;
    // Offsets must count from the new start: 50 from 100 becomes 20 from 130, still frame 150.
    for (int& s : right.sectionStarts)
        s += start - frame;
    return true;
}

} // namespace Edit
