// The legacy object file as a new scene: header, objects, their effects and
// the chain objects that continue the object before them.
#include "edit/EditService.h"
#include "edit/EditErrors.h"
#include "edit/EffectManager.h"
#include "edit/FileSections.h"
#include "edit/Group.h"
#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "edit/ProjectConvert.h"
#include "edit/SceneDefaults.h"

#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>

namespace Edit {

namespace {

int readPositive(const System::IniFile::SectionRef& section, const char* key, int fallback, bool required)
{
    const System::IniFile::VALUE& value = required ? section.getValue(key) : section.findValue(key);
    const int number = required ? value.toInt() : value.toInt(fallback);
    // A size or rate of 0 divides by zero later; a negative one is no size.
    if (number <= 0) {
        const std::string note = System::toUtf8(value.getPlaceText());
        throw System::Exception::message("Edit::Scene::loadGvoSetting", "ini file parameter out of range.",
                                         note.c_str());
    }
    return number;
}

// The legacy numbers count from 1; read in 64 bits so that the smallest
// integer minus one cannot overflow.
long long readCountedFromOne(const System::IniFile::SectionRef& section, const char* key)
{
    return static_cast<long long>(section.getValue(key).toInt()) - 1;
}

[[noreturn]] void failObject(const char* message, const System::IniFile::SectionRef& section, const char* key)
{
    const std::string note = System::toUtf8(section.getPlaceText(key));
    throw System::Exception::message("Edit::LayerObjectManager::loadObjectGvoFile", message, note.c_str());
}

// The effect section with the texts of number items converted from the
// legacy form. A text that cannot be converted is left out, so its item
// keeps its value, and is reported as the effect reports a value it
// refuses.
void copyConvertedSection(const System::IniFile::SectionRef& section, const Effect::EffectBase& effect,
                          System::IniFile& target)
{
    System::IniFile::KeyMap& keys = target.getOrCreateSection(section.name());
    for (const auto& [key, value] : section.keys()) {
        std::string text = value.text;
        if (key != "_name" && key != "_disable") {
            const std::wstring wideKey = System::fromUtf8(key);
            Effect::EffectItem* item = effect.findItem(wideKey);
            if (!item)
                item = effect.findOldScriptItem(wideKey);
            if (dynamic_cast<Effect::EffectItemNumber*>(item)) {
                try {
                    text = ProjectConvert::convertTrackMode(text);
                } catch (const std::exception&) {
                    System::Log::warn("Effect::EffectBase::loadGvoSectionParameter",
                                      L"ini file effect parameter invalid. [%ls](%ls)", effect.name, wideKey.c_str());
                    continue;
                }
            }
        }
        keys.insert(key, System::IniFile::VALUE{text, &target, nullptr, value.line});
    }
}


} // namespace

void Scene::loadGvoSetting(const System::IniFile::SectionRef& section, const std::wstring& sceneName)
{
    // Everything is read before anything changes.
    const int newWidth = readPositive(section, "width", 0, true);
    const int newHeight = readPositive(section, "height", 0, true);
    const int newRate = readPositive(section, "rate", 0, true);
    const int newScale = readPositive(section, "scale", 0, true);
    const int newAudioRate = readPositive(section, "audio_rate", 48000, false);
    if (sceneName.empty() || System::String::hasLineBreak(sceneName)) {
        name = defaultSceneName(id);
    } else {
        name = sceneName;
    }
    width = newWidth;
    height = newHeight;
    videoRate = newRate;
    videoScale = newScale;
    audioRate = newAudioRate;
}

ObjectPtr LayerObjectManager::loadObjectGvoFile(Scene& scene, const System::IniFile& file,
                                                const System::IniFile::SectionRef& section, GroupNumberMap& groups)
{
    const long long layer = readCountedFromOne(section, "layer");
    const long long first = readCountedFromOne(section, "start");
    const long long last = readCountedFromOne(section, "end");
    if (last < first)
        failObject("invalid frame number list.", section, "end");
    // Frame 0 is the first a scene has.
    if (first < 0)
        failObject("invalid frame number list.", section, "start");
    // A layer outside the scene's range would allocate a slot per number.
    if (layer < 0 || layer >= Scene::layerMax)
        failObject("layer index out of range.", section, "layer");

    ObjectPtr object = scene.createObject(static_cast<int>(layer), static_cast<int>(first), static_cast<int>(last));
    try {
        if (const int number = section.findValue("group").toInt(0))
            object->joinGroup(groups.getGroup(number));
        object->loadEffectGvoFile(file, section);
    } catch (...) {
        scene.discardObject(object);
        throw;
    }
    return object;
}

void Object::loadEffectGvoFile(const System::IniFile& file, const System::IniFile::SectionRef& objectSection)
{
    constexpr const char* place = "Edit::Object::loadEffectGvoFile";
    Effect::EffectService& registry = effectRegistry(place);
    camera = objectSection.findValue("camera").toInt(1) != 0;
    const int overlay = objectSection.findValue("overlay").toInt(0);

    int count = 0;
    for (int i = 0;; ++i) {
        const System::IniFile::SectionRef section = file.getSection(objectSection.name(), i);
        if (section.keys().empty())
            break;
        const std::wstring effectName = ProjectConvert::getGvoEffectName(section);
        Effect::EffectDefine& define = registry.findGvoEffect(effectName);
        // A legacy filter object: its filters acted on the layers below,
        // which has no counterpart here.
        if (i == 0 && overlay == 0 && define.getRole() == Effect::RoleFilter
            && define.getMedia() != Effect::MediaCamera) {
            const std::string note = "section=" + section.name();
            throw System::Exception::message(place, "filter object not support", note.c_str());
        }
        EffectPtr effect = EffectManager(*this, OutputValues::Fresh).setEffectByDefine(define);
        System::IniFile converted;
        copyConvertedSection(section, *effect, converted);
        effect->loadGvoSectionParameter(converted.getSection(section.name()));
        refuseLineBreaks(*effect, section, place);
        setEffectSectionCount(effect->items, sectionCount());
        ++count;
    }
    if (count == 0) {
        const std::string note = "section=" + objectSection.name();
        throw System::Exception::message(place, "no effect defined.", note.c_str());
    }
    // An output the rules added along with its input still needs one value
    // per section point.
    for (const EffectPtr& effect : effects)
        setEffectSectionCount(effect->items, sectionCount());
}

bool Object::joinChainObject(Object& previous)
{
    if (layer != previous.layer || static_cast<long long>(start) != static_cast<long long>(previous.end) + 1)
        return false;
    const ItemValueMap endValues =
        previous.getItemValuesAtPoint(previous, static_cast<int>(previous.sectionStarts.size()) + 1);
    const ItemValueMap chainValues = getItemValuesAtPoint(*this, static_cast<int>(sectionStarts.size()) + 1, &previous);

    previous.end = end;
    const Effect::SectionValueTable table = toSectionValueTable(endValues);
    previous.createSection(start, &table);

    for (const EffectPtr& effect : previous.effects) {
        if (!effect)
            continue;
        for (Effect::EffectItem* item : effect->items) {
            auto* number = dynamic_cast<Effect::EffectItemNumber*>(item);
            // An item with one value holds still; it keeps the value the
            // object began with.
            if (!number || number->values.size() < 2)
                continue;
            auto found = chainValues.find(number);
            const double value = found != chainValues.end() ? found->second.value : number->getDefault();
            number->setValueAt(value, static_cast<int32_t>(number->values.size()) - 1);
        }
    }
    return true;
}

bool EditService::loadSceneFromGvo(const std::wstring& path)
{
    openingSceneFile(path, true);
    UpdateSection edit(this);
    const ScenePtr scene = readNewScene(edit, "Edit::EditService::loadSceneFromGvo", [&](const ScenePtr& filled) {
        ProjectConvert::loadSceneFromGvo(filled, path);
    });
    if (!scene)
        return false;
    System::Log::info("Edit::EditService::updateScene", L"set current scnene [%ls](%d)", currentScene_->name.c_str(),
                      scene->id);
    return true;
}

} // namespace Edit
