#pragma once

#include "edit/Object.h"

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

} // namespace Edit
