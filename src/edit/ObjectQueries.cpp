/*
 * Answers questions about objects by looking at their effect chains, without changing them. The
 * list searches compare effects by definition name, either at the index a given effect has in its
 * own chain or at the front of the chain. The scene lookup narrows down step by step: visible
 * layer, object at the frame, enabled effects, matching media, and last whether the output carries
 * that media.
 */
#include "edit/ObjectQueries.h"

#include "edit/Scene.h"
#include "effect/EffectBase.h"

namespace Edit {

namespace {

// Registry names are one text per definition; effects of one definition
// share the pointer, but a copy made elsewhere may carry an equal text.
bool sameName(const Effect::EffectBase& a, const Effect::EffectBase& b)
{
    // Equal pointers settle the common case without reading the text. Two null names count as the
    // same, while one null name matches no text.
    return a.name == b.name || (a.name && b.name && std::wstring_view(a.name) == std::wstring_view(b.name));
}

} // namespace

int findEffectIndex(const Object& object, const std::function<bool(const Object::EffectPtr&)>& predicate)
{
    for (size_t i = 0; i < object.effects.size(); ++i)
        if (predicate(object.effects[i]))
            return static_cast<int>(i);
    return -1;
}

// The position must agree as well as the name: if e stands at index 2, an object with the same
// effect at index 1 is not reported, and one with only two effects is skipped.
std::vector<ObjectEffectPair> findSameEffectsInObjects(const ObjectVector& list, const Object& o,
                                                       const Object::EffectPtr& e)
{
    std::vector<ObjectEffectPair> found;
    // Compares pointers, so an equal effect elsewhere in the chain is not taken for e.
    const int index = findEffectIndex(o, [&](const Object::EffectPtr& x) { return x == e; });
    if (index < 0)
        return found;
    for (const ObjectPtr& other : list) {
        if (other.get() == &o || index >= static_cast<int>(other->effects.size()))
            continue;
        const Object::EffectPtr& candidate = other->effects[index];
        if (candidate && sameName(*candidate, *e))
            found.emplace_back(other, candidate);
    }
    return found;
}

std::vector<Object::EffectPtr> findSameEffects(const ObjectVector& list, const Object& o, const Object::EffectPtr& e)
{
    std::vector<Object::EffectPtr> effects;
    for (auto& [object, effect] : findSameEffectsInObjects(list, o, e))
        effects.push_back(effect);
    return effects;
}

std::vector<ObjectEffectPair> findSameObjects(const ObjectVector& list, const Object& o)
{
    std::vector<ObjectEffectPair> found;
    // Without a first effect there is no name to compare, so nothing matches.
    if (o.effects.empty() || !o.effects[0])
        return found;
    for (const ObjectPtr& other : list)
        if (other.get() != &o && !other->effects.empty() && other->effects[0]
            && sameName(*other->effects[0], *o.effects[0]))
            found.emplace_back(other, Object::EffectPtr{});
    return found;
}

ObjectVector filterObjects(const ObjectVector& list, const std::function<bool(const Object&)>& predicate)
{
    ObjectVector result;
    for (const ObjectPtr& object : list)
        if (predicate(*object))
            result.push_back(object);
    return result;
}

// A missing or null second effect, or one of another role, counts as carrying everything. So does
// any media value other than the two tested below.
bool outputCarries(const Object& object, uint8_t media)
{
    if (object.effects.size() < 2 || !object.effects[1] || object.effects[1]->role != Effect::RoleOutput)
        return true;
    const Effect::EffectBase& output = *object.effects[1];
    switch (media) {
    case Effect::MediaVideo:
        return output.carriesVideo();
    case Effect::MediaAudio:
        return output.carriesAudio();
    default:
        return true;
    }
}

// Returns an empty pointer as soon as one condition fails.
ObjectPtr Scene::findEnabledObject(int layer, int frame, int mediaKind) const
{
    const LayerObjectList& slot = getLayer(layer);
    if (slot.layer->hide || mediaKind == Effect::MediaSceneChange)
        return {};
    ObjectPtr object = slot.getObjectAtFrame(frame);
    if (!object || object->effects.empty() || !object->effects[0])
        return {};
    const Effect::EffectBase& first = *object->effects[0];
    // For a filter object one enabled effect anywhere in the chain is enough, even if the first is
    // disabled. For other roles the first effect alone decides.
    if (first.role == Effect::RoleFilter) {
        bool anyEnabled = false;
        for (const auto& effect : object->effects)
            anyEnabled = anyEnabled || (effect && !effect->disabled);
        if (!anyEnabled)
            return {};
    } else if (first.disabled) {
        return {};
    }
    const int m = first.media;
    const int k = mediaKind;
    // Kind 0 matches every medium. Otherwise equal numbers match, kind 3 also accepts media 1 and
    // 2, and media 3 accepts every kind but 4. So media 1 matches kinds 0, 1 and 3, but not 2.
    const bool matches = k == m || k == 0 || ((m == 1 || m == 2) && k == 3) || (m == 3 && k != 4);
    if (!matches || !outputCarries(*object, uint8_t(k)))
        return {};
    return object;
}

} // namespace Edit
