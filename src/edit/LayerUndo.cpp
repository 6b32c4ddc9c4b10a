/*
 * Keeps layer state for undo: a record captures a layer, commit tells whether two captures differ,
 * and restore puts the captured state back. One record holds the settings, one the slot position
 * and one whether the layer stands in a slot at all. Each restore also raises refresh flags on the
 * UpdateSection, which carries the scene to change.
 */
#include "edit/LayerUndo.h"

#include "edit/Scene.h"
#include "edit/UpdateSection.h"

namespace Edit {

namespace {
void requestLayerRefresh(UpdateSection& edit)
{
    edit.refreshTimeSetting = edit.notifyObject = edit.notifyObjectList = true;
}

// Floats compare as floats; an unordered pair (NaN) counts as different.
bool differs(float a, float b)
{
    return !(a == b);
}
} // namespace

void LayerUndoUpdate::capture(const Layer& layer)
{
    x = layer.x;
    y = layer.y;
    volume = layer.volume;
    balance = layer.balance;
    hide = layer.hide;
    lock = layer.lock;
    name = layer.name;
}

bool LayerUndoUpdate::commit(LayerUndoUpdate& before, LayerUndoUpdate& after)
{
    return before.x != after.x || before.y != after.y || differs(before.volume, after.volume)
        || differs(before.balance, after.balance) || before.hide != after.hide || before.lock != after.lock
        || before.name != after.name;
}

void LayerUndoUpdate::restore(const std::shared_ptr<Layer>& layer, UpdateSection& edit) const
{
    requestLayerRefresh(edit);
    layer->x = x;
    layer->y = y;
    layer->volume = volume;
    layer->balance = balance;
    layer->hide = hide;
    layer->lock = lock;
    layer->name = name;
}

void LayerUndoMove::restore(const std::shared_ptr<Layer>& layer, UpdateSection& edit) const
{
    edit.updateLayer = true;
    requestLayerRefresh(edit);
    // The live index is the source, as the layer may have moved since the capture: captured at 2
    // and now at 5, it goes from 5 to 2.
    if (edit.scene)
        edit.scene->moveLayer(layer->index, index);
}

void LayerUndoCreateDelete::restore(const std::shared_ptr<Layer>& layer, UpdateSection& edit) const
{
    edit.updateLayer = true;
    requestLayerRefresh(edit);
    if (!edit.scene)
        return;
    // A captured -1 means the layer stood in no slot, so restoring takes it out of the scene.
    if (index == -1) {
        edit.scene->deleteLayer(layer->index);
        return;
    }
    layer->index = index;
    edit.scene->insertLayer(index, layer);
}

} // namespace Edit
