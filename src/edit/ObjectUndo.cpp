#include "edit/ObjectUndo.h"

#include "edit/EffectAccess.h"
#include "edit/UpdateSection.h"

namespace Edit {

void ObjectUndoLayerRange::capture(const Object& object)
{
    value = layerRangeValue(object);
}

void ObjectUndoLayerRange::restore(Object& object, UpdateSection& edit) const
{
    edit.updateLayer = edit.rebuildSetting = edit.refreshTimeSetting = true;
    edit.refreshColorSetting = edit.refreshTextSetting = true;
    if (edit.scene)
        if (LayerObjectList* slot = edit.scene->findLayer(object.layer))
            slot->needRangeIndex = true;
    setLayerRangeValue(object, value);
}

} // namespace Edit
