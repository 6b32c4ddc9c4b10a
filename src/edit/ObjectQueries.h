#pragma once

#include "edit/Object.h"

#include <functional>
#include <utility>
#include <vector>

namespace Edit {

using ObjectList = std::vector<ObjectPtr>;
using ObjectEffectPair = std::pair<ObjectPtr, Object::EffectPtr>;

// Index of the first effect satisfying the predicate, or -1.
int findEffectIndex(const Object& object, const std::function<bool(const Object::EffectPtr&)>& predicate);
// For every other object of the list with an effect of e's definition at
// e's index in o's chain: that effect. Empty when e is not in o.
std::vector<Object::EffectPtr> findSameEffects(const ObjectList& list, const Object& o, const Object::EffectPtr& e);
std::vector<ObjectEffectPair> findSameEffectsInObjects(const ObjectList& list, const Object& o,
                                                       const Object::EffectPtr& e);
// {object, empty} for every other object whose first effect is of o's first
// effect's definition.
std::vector<ObjectEffectPair> findSameObjects(const ObjectList& list, const Object& o);
ObjectList filterObjects(const ObjectList& list, const std::function<bool(const Object&)>& predicate);

} // namespace Edit
