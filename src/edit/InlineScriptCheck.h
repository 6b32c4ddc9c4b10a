#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace System {
class IniFile;
}

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Edit {

class Object;

// Whether a project or scene text may hold script text that runs with the
// program's libraries when allowed: the opening of an inline script ("<?")
// in any value (text values keep it as it stands). The script of a script
// control effect is none: it always runs restricted.
bool holdsInlineScript(const System::IniFile& file);

// The same for a legacy object file, whose text values are hex dumps of
// UTF-16 units: the opening either as it stands or in such a dump.
bool holdsLegacyInlineScript(const System::IniFile& file);

// The script text a file, or text about to enter the project, carries:
// whether it holds any, and a digest of it that changes whenever any of
// its script text changes, and only then. Files that differ only in what
// runs no script share the digest.
struct ScriptTexts {
    bool holds = false;
    // Lower-case hex SHA-256; the same for every text without scripts.
    std::string digest;
};

// Gathers the values that hold script text and makes the digest. The
// order of the values does not matter, so the digest of a file as written
// (value by value) and as read back (section by section) agree.
class ScriptTextDigest {
public:
    // `legacy`: values may hold the opening as a hex dump of UTF-16 units.
    explicit ScriptTextDigest(bool legacy = false) : legacy_(legacy) {}

    // The values of a section come after its effect's name ("effect.name",
    // "_name"), as every writer puts them.
    void addValue(std::string_view section, std::string_view key, std::string_view value);
    void addText(const std::wstring& text);
    ScriptTexts result() const;

private:
    void addEntry(std::string_view section, std::string_view key, std::string_view value);

    bool legacy_;
    std::vector<std::string> entries_;
    // The section whose effect is a script control effect, while its
    // values come: its script is left out.
    std::string scriptSection_;
    bool inScriptSection_ = false;
};

ScriptTexts findInlineScripts(const System::IniFile& file, bool legacy = false);
// The script text of plain text (a text file, a pasted text).
ScriptTexts findInlineScripts(const std::wstring& text);
// The script text `text` holds as the value of `item` of `effect`: its
// inline scripts; none for a script control effect's script.
ScriptTexts findInlineScripts(const std::wstring& text, const Effect::EffectBase& effect,
                              const Effect::EffectItem& item);
// The script text that the effects of the objects hold in their values.
ScriptTexts findInlineScripts(const std::vector<std::shared_ptr<Object>>& objects);
// The script text that one effect holds in its values.
ScriptTexts findInlineScripts(const Effect::EffectBase& effect);
// The script text one value of an effect holds.
ScriptTexts findInlineScripts(const Effect::EffectBase& effect, const Effect::EffectItem& item);

} // namespace Edit
