#include "edit/FileSections.h"

#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"

#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

namespace Edit {

namespace {

// An entry awaiting the purge has left its slot already and is not written.
bool isInSlot(const Object& object, int slot) { return object.layer == slot; }

constexpr const char* layoutKey = "format";
// The layout written: 2 ends with the end section.
constexpr int currentLayout = 2;
constexpr int firstLayoutWithEnd = 2;
constexpr const char* endSection = "end";

// Whether the head names a layout that ends with the end section. A key
// that is absent or empty is a file of an earlier build; a value that is
// no number (a key cut or damaged) is taken as a layout with an end.
bool layoutHasEnd(const System::IniFile::SectionRef& head)
{
    const System::IniFile::VALUE& value = head.findValue(layoutKey);
    if (value.text.empty())
        return false;
    try {
        return value.toInt() >= firstLayoutWithEnd;
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

void writeFileLayout(System::IniFile::Save& writer)
{
    writer.writeText(layoutKey, std::to_string(currentLayout));
}

void writeFileEnd(System::IniFile::Save& writer) { writer.writeSection(endSection); }

bool isCutShort(const System::IniFile& file, const System::IniFile::SectionRef& head, const char* place)
{
    bool cut = false;
    // A last line without its line end alone says nothing: an editor may
    // have taken it away from a whole file.
    if (file.malformedLineCount() > 0) {
        System::Log::warn(place, L"[%ls] is damaged: %d unreadable lines", file.getPath().c_str(),
                          file.malformedLineCount());
        cut = true;
    }
    if (layoutHasEnd(head) && !file.hasSection(endSection)) {
        System::Log::warn(place, L"[%ls] was cut short: its end line is missing", file.getPath().c_str());
        cut = true;
    }
    return cut;
}

int countSceneObjects(const Scene& scene)
{
    int count = 0;
    for (int i = 0; i <= scene.highestLayer; ++i)
        for (const ObjectPtr& object : scene.getLayer(i).objects)
            if (isInSlot(*object, i))
                ++count;
    return count;
}

void writeSceneContent(System::IniFile::Save& writer, const Scene& scene, int sceneId, GroupNumberMap& groups,
                       int& layerCounter, int& objectCounter)
{
    for (int i = 0; i <= scene.highestLayer; ++i) {
        const LayerObjectList& slot = scene.getLayer(i);
        if (slot.layer && !slot.layer->isDefault()) {
            writer.writeSection("layer." + std::to_string(layerCounter++));
            slot.layer->saveSetting(writer, sceneId, i);
        }
        for (const ObjectPtr& object : slot.objects) {
            if (!isInSlot(*object, i))
                continue;
            LayerObjectManager::saveObjectIniFile(writer, sceneId, std::to_string(objectCounter++), *object, groups,
                                                  scene.focusObject);
        }
    }
}

bool readObjectSections(const System::IniFile& file,
                        const std::function<ScenePtr(const System::IniFile::SectionRef&)>& sceneOf, const char* place,
                        std::vector<SkippedObject>& skipped)
{
    bool failed = false;
    GroupNumberMap groups;
    for (int n = 0;; ++n) {
        const System::IniFile::SectionRef section = file.getSection(std::to_string(n));
        if (section.keys().empty())
            break;
        ScenePtr scene;
        try {
            scene = sceneOf(section);
            ObjectPtr object = LayerObjectManager::loadObjectIniFile(*scene, file, section, groups);
            if (section.findValue("focus").toInt(0) != 0)
                scene->focusObject = object;
        } catch (const std::exception& e) {
            failed = true;
            const std::wstring sceneName = scene && scene->id != 0 ? scene->name : std::wstring();
            skipped.push_back(
                describeSkippedObject(file, section, sceneName, Effect::EffectService::getInstance()));
            System::Log::warn(place, "object [%s] not loaded: %s: %s", section.name().c_str(),
                              skippedLogText(skipped.back()).c_str(), e.what());
        }
    }
    return !failed;
}

int readLayerSlot(const System::IniFile::SectionRef& section, const char* place)
{
    const int slot = section.getValue("layer").toInt();
    // A huge number would allocate a slot per layer up to it.
    if (slot < 0 || slot >= Scene::layerMax) {
        System::Log::warn(place, "skipped layer section [%s]: layer %d is outside 0 to %d.", section.name().c_str(),
                          slot, Scene::layerMax - 1);
        return -1;
    }
    return slot;
}

void refuseLineBreaks(const Effect::EffectBase& effect, const System::IniFile::SectionRef& section,
                      const char* place)
{
    for (const Effect::EffectItem* item : effect.items) {
        if (item->notPersisted || item->name.empty())
            continue;
        if (item->toString().find_first_of("\r\n") == std::string::npos)
            continue;
        const std::string note = "section=" + section.name() + " key=" + System::toUtf8(item->name);
        throw System::Exception::message(place, "value contains a line break.", note.c_str());
    }
}

} // namespace Edit
