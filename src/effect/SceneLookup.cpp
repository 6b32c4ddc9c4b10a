/*
 * Answers questions about scenes from the running edit service's project, with -1, an empty text
 * or null while no service exists.
 */
#include "effect/SceneLookup.h"

#include "edit/EditService.h"
#include "edit/Project.h"

namespace Effect {

int32_t findSceneIdByName(const std::wstring& name)
{
    const Edit::EditService* edit = Edit::EditService::instance();
    if (!edit)
        return -1;
    const Edit::Scene* best = nullptr;
    // Names may repeat: of two equal names at display orders 5 and 2, the one at 2 wins.
    for (const auto& [id, scene] : edit->project.scenes)
        if (scene && scene->name == name && (!best || scene->displayOrder < best->displayOrder))
            best = scene.get();
    return best ? best->id : -1;
}

std::wstring getSceneName(int32_t id)
{
    const Edit::EditService* edit = Edit::EditService::instance();
    return edit ? edit->getSceneName(id) : std::wstring();
}

// The raw pointer does not keep the scene alive.
const Edit::Scene* findScene(int32_t id)
{
    const Edit::EditService* edit = Edit::EditService::instance();
    return edit ? edit->project.findScene(id).get() : nullptr;
}

} // namespace Effect
