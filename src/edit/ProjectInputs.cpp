/*
 * Lists the files a project uses, each with a text saying what uses it, and tells whether a given
 * path is among them. The list is a plain copy of paths and texts, so one call can serve several
 * lookups, but it does not follow later edits of the project.
 */
#include "edit/ProjectInputs.h"

#include "edit/Project.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "system/FileName.h"
#include "system/Strings.h"

namespace Edit {

std::vector<ProjectInput> listProjectInputs(const Project& project)
{
    std::vector<ProjectInput> inputs;
    if (!project.path.empty())
        inputs.push_back({project.path, L"プロジェクトファイル"});
    for (const ScenePtr& scene : project.getSceneList()) {
        for (int layer = 0; layer < scene->layerCount(); ++layer) {
            for (const ObjectPtr& object : scene->getLayer(layer).objects) {
                for (const Object::EffectPtr& effect : object->effects) {
                    if (!effect)
                        continue;
                    for (const Effect::EffectItem* item : effect->items) {
                        const wchar_t* used = item->getFilePath();
                        if (!used || !*used)
                            continue;
                        // Layers count from 0 here but from 1 in the text. A file used by two
                        // items is listed twice.
                        inputs.push_back({used, System::String::format(L"シーン「%ls」 レイヤー %d の「%ls」",
                                                                       scene->name.c_str(), layer + 1,
                                                                       effect->getDisplayName().c_str())});
                    }
                }
            }
        }
    }
    return inputs;
}

std::wstring findProjectInput(const std::vector<ProjectInput>& inputs, const std::wstring& path)
{
    if (path.empty())
        return {};
    // The first match wins, so the project file, listed first, goes before an object that names
    // the same file.
    for (const ProjectInput& input : inputs)
        if (System::FileName::isSameFile(input.path, path))
            return input.user;
    return {};
}

} // namespace Edit
