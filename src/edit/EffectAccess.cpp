#include "edit/EffectAccess.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"

#include <cstdlib>
#include <string>

namespace Edit {

namespace {
// The layer-range item of a control effect is its one item of the
// layer-range kind; finding it by kind needs no knowledge of the item class.
Effect::EffectItem* findLayerRangeItem(const Object& object)
{
    if (object.effects.empty() || !object.effects.front())
        return nullptr;
    for (Effect::EffectItem* item : object.effects.front()->items)
        if (item->kind == Effect::EffectItem::KindLayerRange)
            return item;
    return nullptr;
}
} // namespace

int layerRangeValue(const Object& object)
{
    Effect::EffectItem* item = findLayerRangeItem(object);
    if (!item)
        return 0;
    return std::atoi(item->toString().c_str());
}

bool setLayerRangeValue(Object& object, int value)
{
    Effect::EffectItem* item = findLayerRangeItem(object);
    if (!item)
        return false;
    item->fromString(std::to_string(value));
    return true;
}

} // namespace Edit
