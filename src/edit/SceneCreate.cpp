/*
 * Places a new object on a layer and adds its effect by name; if that throws, the placement is
 * undone and the exception goes on to the caller.
 */
#include "edit/Scene.h"

#include "edit/EffectManager.h"

#include <algorithm>

namespace Edit {

ObjectPtr Scene::createObjectWithEffect(const std::wstring& effectName, int layer, int start, int end)
{
    ensureLayer(layer);
    LayerObjectList& slot = *layers[layer];
    slot.needSort = true;
    auto object = std::make_shared<Object>(layer, start, end);
    slot.objects.push_back(object);
    try {
        object->addEffectFromDefine(effectName);
    } catch (...) {
        // The half-made object leaves the slot again.
        slot.objects.erase(std::remove(slot.objects.begin(), slot.objects.end(), object), slot.objects.end());
        // -1 marks an object that stands on no layer, as in removeObject.
        object->layer = -1;
        throw;
    }
    if (object->hasLayerRange)
        slot.needRangeIndex = true;
    return object;
}

} // namespace Edit
