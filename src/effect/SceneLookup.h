#pragma once

#include <cstdint>
#include <string>

namespace Edit {
class Scene;
}

namespace Effect {

// The scenes of the open project as the media and mask items name them.

// The id of the first scene (in display order) with exactly that name, or -1.
int32_t findSceneIdByName(const std::wstring& name);
// The scene's name, or the empty text when there is no such scene.
std::wstring getSceneName(int32_t id);
// The scene, or null.
const Edit::Scene* findScene(int32_t id);

} // namespace Effect
