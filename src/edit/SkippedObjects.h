#pragma once

// What a project or scene file held that its reader left out, told so that
// the user can find it again, and kept so that a save over that file asks
// first.
#include "system/IniFile.h"

#include <string>
#include <vector>

namespace Effect {
class EffectService;
}

namespace Edit {

// One object section that could not become an object.
struct SkippedObject {
    // The scene's name when the object belongs to another scene than the
    // root scene; empty for the root scene.
    std::wstring scene;
    // The layer number as the timeline shows it (from 1), and the first and
    // last frame, as the section writes them; "?" where the section holds
    // no readable number.
    std::wstring layer;
    std::wstring frames;
    // The first effect the section names that the registry does not hold
    // (a script moved out of the script folder, a plug-in not installed);
    // empty when the object failed for another reason.
    std::wstring missingEffect;
};

// What one read of a file left out.
struct SkippedReport {
    std::vector<SkippedObject> objects;
    // The text held less than was written (a cut or damaged file): what
    // followed is unknown.
    bool cutShort = false;

    bool partial() const { return cutShort || !objects.empty(); }
};

// What the object section `section` of the file says of its object: only
// its keys are read. `registry` (may be null) tells which effects are
// missing.
SkippedObject describeSkippedObject(const System::IniFile& file, const System::IniFile::SectionRef& section,
                                    const std::wstring& sceneName, Effect::EffectService* registry);

// The first effect named in the sections base.0, base.1 ... that the registry
// does not hold; empty when it holds them all.
std::wstring findMissingEffect(const System::IniFile& file, const std::string& base,
                               Effect::EffectService& registry);

// One line per left-out object, at most `skippedLineMax`, then "…" with the
// number of the others; a line for a text cut short. Translated.
std::wstring skippedLines(const SkippedReport& report);

// The error a partial read posts: "一部のオブジェクトの読み込みに失敗しました"
// and the lines under it.
std::wstring skippedObjectsText(const SkippedReport& report);

// The one-line form of an object for the log (English).
std::string skippedLogText(const SkippedObject& object);

inline constexpr size_t skippedLineMax = 8;

} // namespace Edit
