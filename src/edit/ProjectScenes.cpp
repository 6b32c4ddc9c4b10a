// The scene list of a project: display order, free ids, deletion, emptying.
#include "edit/Project.h"

#include <algorithm>

namespace Edit {

namespace {
// Every object leaves its layer, so a holder of the scene (a render worker,
// an undo item, the scene clipboard) sees an empty scene rather than one
// that still claims objects the project no longer reaches.
void detachObjects(Scene& scene)
{
    scene.focusObject.reset();
    scene.clearLayers();
}
} // namespace

std::vector<ScenePtr> Project::getSceneList() const
{
    std::vector<ScenePtr> list;
    list.reserve(scenes.size());
    for (const auto& [id, scene] : scenes)
        list.push_back(scene);
    // Equal orders (left by insertion) fall back to the id, so the list is
    // the same on every call.
    std::sort(list.begin(), list.end(), [](const ScenePtr& a, const ScenePtr& b) {
        return a->displayOrder != b->displayOrder ? a->displayOrder < b->displayOrder : a->id < b->id;
    });
    return list;
}

int Project::getFreeSceneId() const
{
    int id = 1;
    while (scenes.count(id))
        ++id;
    return id;
}

void Project::deleteScene(int id)
{
    if (id == 0 || id == currentSceneId)
        return;
    auto it = scenes.find(id);
    if (it == scenes.end())
        return;
    detachObjects(*it->second);
    scenes.erase(it);
}

void Project::insertSceneOrderBefore(const ScenePtr& scene, const ScenePtr& reference)
{
    if (reference && reference->id == 0) {
        insertSceneOrderAfter(scene, reference);
        return;
    }
    if (!scene || scene->id == 0)
        return;
    const int n = reference ? reference->displayOrder : highestDisplayOrder() + 1;
    for (const auto& [id, other] : scenes)
        if (id != 0 && other->displayOrder >= n)
            ++other->displayOrder;
    scene->displayOrder = n;
}

void Project::insertSceneOrderAfter(const ScenePtr& scene, const ScenePtr& reference)
{
    if (!scene || scene->id == 0)
        return;
    const int n = reference ? reference->displayOrder : highestDisplayOrder() + 1;
    for (const auto& [id, other] : scenes)
        if (id != 0 && other->displayOrder > n)
            ++other->displayOrder;
    scene->displayOrder = n + 1;
}

void Project::clear()
{
    for (const auto& [id, scene] : scenes)
        detachObjects(*scene);
    scenes.clear();
    pluginData.clear();
    sceneClipboard.reset();
    currentSceneId = 0;
    path.clear();
}

} // namespace Edit
