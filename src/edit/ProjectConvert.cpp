/*
 * Builds a scene from a legacy object file. The header section sets the scene up, then the
 * sections "0", "1" and so on are loaded in turn up to the first number without keys, chain
 * objects being joined to the object before them. The name and track mode conversions work on
 * single values and look them up in the "OldScript" tables of a configuration. Their short
 * overloads pass the one from the settings service, which may be null.
 */
#include "edit/ProjectConvert.h"

#include "edit/EditErrors.h"
#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <cctype>
#include <string_view>

namespace Edit {

namespace {

constexpr const wchar_t* scriptCategories[] = {L"アニメーション効果", L"カスタムオブジェクト", L"カメラ効果"};

bool isScriptCategory(const std::wstring& name)
{
    for (const wchar_t* category : scriptCategories)
        if (name == category)
            return true;
    return false;
}

System::IniFile::SectionRef configSection(const System::IniFile* config, const std::string& name)
{
    // The returned reference is built from the addresses of these two, so they are static and
    // outlive the call. Lookups without a configuration then run against an empty table.
    static const std::string noName;
    static const System::IniFile::KeyMap noKeys;
    if (!config)
        return System::IniFile::SectionRef(&noName, &noKeys);
    return config->getSection(name);
}

} // namespace

const System::IniFile* ProjectConvert::effectConfig()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? &settings->effectFile : nullptr;
}

std::wstring ProjectConvert::getGvoEffectName(const System::IniFile::SectionRef& section)
{
    return getGvoEffectName(section, effectConfig());
}

std::wstring ProjectConvert::getGvoEffectName(const System::IniFile::SectionRef& section,
                                              const System::IniFile* config)
{
    const std::wstring legacyName = section.getValue("_name").toString();
    if (!isScriptCategory(legacyName))
        return legacyName;
    std::wstring scriptName = section.findValue("name").toString(std::wstring());
    if (!scriptName.empty())
        return scriptName;
    const System::IniFile::VALUE& type = section.getValue("type");
    // The built-in script of that number: its key must be in the table.
    const System::IniFile::SectionRef table = configSection(config, "OldScript." + System::toUtf8(legacyName));
    return table.getValue(type.text).toString();
}

std::string ProjectConvert::convertTrackMode(const std::string& text)
{
    return convertTrackMode(text, effectConfig());
}

std::string ProjectConvert::convertTrackMode(const std::string& text, const System::IniFile* config)
{
    const std::vector<std::string> fields = System::String::split(text, ',');
    if (fields.size() < 3)
        return text;

    const std::string& modeField = fields[2];
    size_t begin = 0;
    while (begin < modeField.size() && modeField[begin] == ' ')
        ++begin;
    // The number ends at '@' or a control character, and a name may follow the '@'. The cast
    // matters because iscntrl accepts no negative values, which bytes above 127 can become as
    // plain char.
    size_t end = begin;
    while (end < modeField.size() && modeField[end] != '@'
           && !std::iscntrl(static_cast<unsigned char>(modeField[end])))
        ++end;
    std::string movementAfterAt;
    if (end < modeField.size() && modeField[end] == '@') {
        size_t nameEnd = end + 1;
        while (nameEnd < modeField.size() && !std::iscntrl(static_cast<unsigned char>(modeField[nameEnd])))
            ++nameEnd;
        movementAfterAt = modeField.substr(end + 1, nameEnd - end - 1);
    }
    size_t numberEnd = end;
    while (numberEnd > begin && modeField[numberEnd - 1] == ' ')
        --numberEnd;
    const int number = std::stoi(modeField.substr(begin, numberEnd - begin));

    // The low four bits select the mode and higher bits carry switches. With "0,100,98@abc,5" the
    // number 98 is 64 + 32 + 2, so the mode is 2 and the flags are 1 + 2 = 3. If the table has no
    // key "2", the result is "0,100,abc,3|5".
    const int mode = number & 15;
    const System::IniFile::SectionRef table = configSection(config, "OldScript.trackmode");
    std::string movement;
    // A table entry wins over the name after '@', even when its text is empty.
    if (const System::IniFile::VALUE* mapped = table.keys().find(std::to_string(mode)))
        movement = mapped->text;
    else
        movement = movementAfterAt;

    // The mode lies between 0 and 15, so -1 can never equal it.
    int singleSection = -1;
    try {
        singleSection = table.findValue("SingleSection").toInt(-1);
    } catch (const std::exception&) {
        // A malformed entry matches no mode, as an absent one.
    }
    int flags = 0;
    if (number & 64)
        flags += 1;
    if (number & 32)
        flags += 2;
    if (mode == singleSection)
        flags += 4;

    std::string result = fields[0] + "," + fields[1] + "," + movement + "," + std::to_string(flags);
    if (fields.size() >= 4)
        result += "|" + fields[3];
    return result;
}

void ProjectConvert::loadSceneFromGvo(const ScenePtr& scene, const std::wstring& path)
{
    constexpr const char* place = "Edit::ProjectConvert::loadSceneFromGvo";
    const std::wstring expanded = System::FileName::makeExpandedPath(path);
    System::IniFile file;
    file.loadFile(expanded, false, true);
    const System::IniFile::SectionRef head = file.getSection("gravon");
    // Tested before the scene is touched, so a file without the header leaves it unchanged.
    if (head.keys().empty()) {
        const std::string note = System::toUtf8(expanded);
        throw System::Exception::message(place, "gravon section not found", note.c_str());
    }
    scene->loadGvoSetting(head, System::FileName::getBaseName(expanded));

    GroupNumberMap groups;
    ObjectPtr previous;
    bool failed = false;
    for (int n = 0;; ++n) {
        const System::IniFile::SectionRef section = file.getSection(std::to_string(n));
        if (section.keys().empty())
            break;
        // Caught per section, so one unreadable object does not end the loop.
        try {
            const bool chain = section.findValue("chain").toInt(0) != 0;
            ObjectPtr object = LayerObjectManager::loadObjectGvoFile(*scene, file, section, groups);
            // A chain object with nothing before it to continue stands on
            // its own.
            if (chain && previous && object->joinChainObject(*previous)) {
                // The object was loaded into the scene before the join was tried, so once joined
                // it has to be taken out again. The previous object stays the target: a plain
                // section followed by two chain sections that both join leaves one object.
                object->leaveGroup();
                scene->removeObject(object);
            } else {
                previous = object;
            }
        } catch (const std::exception& e) {
            failed = true;
            System::Log::warn(place, "object [%s] not loaded: %s", section.name().c_str(), e.what());
        }
    }
    scene->updateLayers();
    if (failed)
        postError(L"一部のオブジェクトの読み込みに失敗しました");
}

} // namespace Edit
