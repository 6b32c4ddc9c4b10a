/*
 * Looks scenes up by id and creates a missing one on demand, placed behind the highest display
 * order in use.
 */
#include "edit/Project.h"

#include <algorithm>

namespace Edit {

ScenePtr Project::getScene(int id)
{
    if (ScenePtr scene = findScene(id))
        return scene;
    auto scene = std::make_shared<Scene>(id, highestDisplayOrder() + 1);
    scenes.emplace(id, scene);
    return scene;
}

ScenePtr Project::findScene(int id) const
{
    auto it = scenes.find(id);
    return it == scenes.end() ? ScenePtr{} : it->second;
}

int Project::highestDisplayOrder() const
{
    // Starting at -1 gives the first scene of an empty project order 0.
    int largest = -1;
    for (const auto& [key, scene] : scenes)
        largest = std::max(largest, scene->displayOrder);
    return largest;
}

} // namespace Edit
