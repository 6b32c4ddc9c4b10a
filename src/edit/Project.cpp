#include "edit/Project.h"

#include <algorithm>

namespace Edit {

ScenePtr Project::getScene(int id)
{
    if (ScenePtr scene = findScene(id))
        return scene;
    int order = 0;
    if (!scenes.empty()) {
        int largest = scenes.begin()->second->displayOrder;
        for (const auto& [key, scene] : scenes)
            largest = std::max(largest, scene->displayOrder);
        order = largest + 1;
    }
    auto scene = std::make_shared<Scene>(id, order);
    scenes.emplace(id, scene);
    return scene;
}

ScenePtr Project::findScene(int id) const
{
    auto it = scenes.find(id);
    return it == scenes.end() ? ScenePtr{} : it->second;
}

} // namespace Edit
