#pragma once

#include "edit/Object.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Edit {

// A plain list of shared objects (not the detached Edit::ObjectList).
using ObjectVector = std::vector<ObjectPtr>;
using ObjectEffectPair = std::pair<ObjectPtr, Object::EffectPtr>;

// Index of the first effect satisfying the predicate, or -1.
int findEffectIndex(const Object& object, const std::function<bool(const Object::EffectPtr&)>& predicate);
// For every other object of the list with an effect of e's definition at
// e's index in o's chain: that effect. Empty when e is not in o.
std::vector<Object::EffectPtr> findSameEffects(const ObjectVector& list, const Object& o, const Object::EffectPtr& e);
std::vector<ObjectEffectPair> findSameEffectsInObjects(const ObjectVector& list, const Object& o,
                                                       const Object::EffectPtr& e);
// {object, empty} for every other object whose first effect is of o's first
// effect's definition.
std::vector<ObjectEffectPair> findSameObjects(const ObjectVector& list, const Object& o);
ObjectVector filterObjects(const ObjectVector& list, const std::function<bool(const Object&)>& predicate);

// Whether the object's output passes on `media` (Effect::MediaVideo or
// Effect::MediaAudio): false only when its output effect (the second effect,
// of the output role) does not carry it, as a movie whose output only plays
// its sound after its sound was split off. Such an object takes no part in
// the renders of that media: it draws nothing and breaks no filter chain.
bool outputCarries(const Object& object, uint8_t media);

} // namespace Edit
