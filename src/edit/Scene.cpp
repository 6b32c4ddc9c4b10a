/*
 * Sets a new scene up from the current scene defaults, finds its layer slots and objects, and
 * keeps its selection. An out-of-range layer index gives an empty slot from getLayer and null from
 * findLayer, so callers choose whether they need to test. selectObject sets an object's flag and
 * its entry in the selection list together, and selectObjectGroup passes each group member through
 * it. An object with layer -1 stands on no slot.
 */
#include "edit/Scene.h"

#include "edit/EditLinks.h"
#include "edit/Group.h"
#include "edit/IntList.h"
#include "edit/SceneDefaults.h"

#include <algorithm>

namespace Edit {

Scene::Scene(int id, int displayOrder) : id(id), displayOrder(displayOrder)
{
    const SceneDefaults defaults = SceneDefaults::current();
    name = defaultSceneName(id);
    videoRate = defaults.videoRate;
    videoScale = defaults.videoScale;
    width = defaults.width;
    height = defaults.height;
    audioRate = defaults.audioRate;
    tempoBpm = defaults.tempoBpm;
    tempoBeat = defaults.tempoBeat;
    tempoOffset = defaults.tempoOffset;
    gridX = parseIntList(defaults.gridX);
    gridY = parseIntList(defaults.gridY);
    gridWidth = defaults.gridWidth;
    gridHeight = defaults.gridHeight;
    gridStep = defaults.gridStep;
    gridRange = defaults.gridRange;
    zoom = FrameZoom::makeDefault();
    // One slot exists from the start, so layerCount() is 1 and the initial highestLayer of 0 is a
    // valid index.
    layers.push_back(std::make_unique<LayerObjectList>(0));
}

Scene::~Scene()
{
    // Objects may outlive the scene in undo items or the clipboard; the
    // selection flags must not claim a selection that no longer exists.
    selection.clear();
}

const LayerObjectList& Scene::getLayer(int index) const
{
    if (index >= 0 && index < layerCount())
        return *layers[index];
    // Read by render threads too: a function-local static is built once,
    // safely, and never changed.
    static const LayerObjectList empty(-1);
    return empty;
}

LayerObjectList* Scene::findLayer(int index)
{
    return index >= 0 && index < layerCount() ? layers[index].get() : nullptr;
}

bool Scene::anySelectObject(const std::function<bool(const Object&)>& predicate) const
{
    if (selection.empty())
        return focusObject && focusObject->layer >= 0 && predicate(*focusObject);
    for (const ObjectPtr& object : selection.objects)
        if (predicate(*object))
            return true;
    return false;
}

std::vector<ObjectPtr> Scene::getObjectsAtFrame(int frame) const
{
    std::vector<ObjectPtr> found;
    // highestLayer is inclusive: 0 still visits layer 0. The count check stops the loop when fewer
    // slots exist than highestLayer implies.
    for (int i = 0; i <= highestLayer && i < layerCount(); ++i)
        if (ObjectPtr object = layers[i]->getObjectAtFrame(frame))
            found.push_back(std::move(object));
    return found;
}

void Scene::selectObject(const ObjectPtr& object)
{
    // A repeated selection adds no second list entry; it is only noted in alreadySelected, which
    // the next new selection resets.
    if (object->selected) {
        selection.alreadySelected = object.get();
        return;
    }
    if (getLayer(object->layer).layer->lock)
        return;
    if (object->hasLayerRange)
        selection.hasLayerRange = true;
    selection.maxLayer = std::max(selection.maxLayer, object->layer);
    selection.alreadySelected = nullptr;
    object->selected = true;
    selection.objects.push_back(object);
}

// False means the object was already selected. True does not promise a selection, since
// selectObject passes over objects on locked layers.
bool Scene::selectObjectGroup(const ObjectPtr& object)
{
    if (object->selected)
        return false;
    if (!object->group()) {
        selectObject(object);
        return true;
    }
    for (const ObjectPtr& member : Group::getObjectList(object->group().get(), *this))
        selectObject(member);
    return true;
}

void Scene::applyFormat(const SceneDialogValues& values)
{
    width = values.width;
    height = values.height;
    videoRate = values.videoRate;
    videoScale = values.videoScale;
    audioRate = values.audioRate;
    background = values.background;
}

void Scene::discardObject(const ObjectPtr& object)
{
    object->leaveGroup();
    // An object already off its layer (-1) finds no slot here and skips the erase.
    if (LayerObjectList* slot = findLayer(object->layer))
        slot->objects.erase(std::remove(slot->objects.begin(), slot->objects.end(), object), slot->objects.end());
    object->layer = -1;
}

} // namespace Edit
