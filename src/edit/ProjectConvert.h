#pragma once

#include "edit/Scene.h"
#include "system/IniFile.h"

#include <string>

namespace Edit {

// Import of the object files of the older editor generation ("*.gvo"):
// ini text in the ANSI code page whose names and parameter texts are
// converted through the "OldScript" sections of "effect.conf".
class ProjectConvert {
public:
    // Reads the file into the new, empty scene. Throws on a structural
    // failure (no header, a bad header value); objects that cannot be read
    // are skipped and reported once after all.
    static void loadSceneFromGvo(const ScenePtr& scene, const std::wstring& path);

    // The effect name of a legacy effect section: "_name", or for the legacy
    // script categories the script's "name", or the built-in script that
    // "type" stands for. Throws when a needed key is missing.
    static std::wstring getGvoEffectName(const System::IniFile::SectionRef& section);
    static std::wstring getGvoEffectName(const System::IniFile::SectionRef& section, const System::IniFile* config);

    // The legacy text of a number item ("start,end,mode[,parameter]") in the
    // current form ("start,end,movement,flags[|parameter]"); a text with
    // fewer than three fields is returned as it is. A mode field that is no
    // integer throws std::invalid_argument (std::out_of_range when too big).
    static std::string convertTrackMode(const std::string& text);
    static std::string convertTrackMode(const std::string& text, const System::IniFile* config);

    // "effect.conf" of the settings service, or null without one.
    static const System::IniFile* effectConfig();
};

} // namespace Edit
