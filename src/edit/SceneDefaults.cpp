#include "edit/SceneDefaults.h"

namespace Edit {

SceneDefaults SceneDefaults::current()
{
    return SceneDefaults{};
}

std::wstring defaultSceneName(int id)
{
    if (id == 0)
        return L"Root";
    return L"Scene" + std::to_wstring(id);
}

} // namespace Edit
