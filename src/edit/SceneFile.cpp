// The scene file: one scene with its layers and objects on its own.
#include "edit/Project.h"

#include "edit/EditErrors.h"
#include "edit/FileSections.h"
#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

namespace Edit {

void Project::saveSceneFile(const std::wstring& filePath, const ScenePtr& scene) const
{
    System::IniFile::Save writer(filePath);
    writer.writeSection("scene");
    writer.writeText("version", std::to_string(hostVersion));
    writeFileLayout(writer);
    writer.writeValue("file", filePath);
    scene->saveSetting(writer, scene->id);
    GroupNumberMap groups;
    int layerCounter = 0;
    int objectCounter = 0;
    writeSceneContent(writer, *scene, scene->id, groups, layerCounter, objectCounter);
    writeFileEnd(writer);
    writer.close();
}

bool Project::loadSceneFile(const std::wstring& filePath, const ScenePtr& scene, SkippedReport* report)
{
    System::IniFile file;
    file.loadFile(filePath);
    const System::IniFile::SectionRef head = file.getSection("scene");
    if (head.keys().empty()) {
        const std::string note = System::toUtf8(filePath);
        throw System::Exception::message("Edit::Project::loadSceneFile", "scene section not found.", note.c_str());
    }
    // The stored path says where the file was written; it is not used.
    std::wstring storedPath = head.findValue("file").toString(std::wstring());
    System::FileName::expandVariable(storedPath);
    scene->loadSetting(head);

    for (int k = 0;; ++k) {
        const System::IniFile::SectionRef section = file.getSection("layer", k);
        if (section.keys().empty())
            break;
        const int slot = readLayerSlot(section, "Edit::Project::loadSceneFile");
        if (slot < 0)
            continue;
        scene->ensureLayer(slot);
        scene->layers[slot]->layer->loadSetting(section);
    }

    SkippedReport skipped;
    readObjectSections(
        file, [&](const System::IniFile::SectionRef&) { return scene; }, "Edit::Project::loadSceneFile",
        skipped.objects);
    scene->updateLayers();
    // What a cut text held after its last whole line is lost to the scene
    // as a skipped object is.
    if (isCutShort(file, head, "Edit::Project::loadSceneFile"))
        skipped.cutShort = true;
    const bool partial = skipped.partial();
    if (partial)
        postError(skippedObjectsText(skipped));
    if (report)
        *report = std::move(skipped);
    return !partial;
}

} // namespace Edit
