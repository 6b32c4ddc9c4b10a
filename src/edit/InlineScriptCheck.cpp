/*
 * Collects the values that contain an inline script opening and reduces them to a flag and a
 * SHA-256 digest. Ini files, plain text and live effects all feed a ScriptTextDigest through
 * addValue, which drops values without an opening, and result then hashes what was kept. The
 * script control effect's own script is left out on both routes: for files by remembering the
 * effect name seen last, for live effects by testing the item directly.
 */
#include "edit/InlineScriptCheck.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectNames.h"
#include "system/IniFile.h"
#include "system/Strings.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace Edit {

namespace {

constexpr const char* scriptOpening = "<?";
// "<?" as UTF-16 units, low byte first, four hex digits each.
constexpr const char* hexScriptOpening = "3c003f00";
constexpr size_t hexDigitsPerUnit = 4;

// Looks for the opening in a hex dump, in either letter case. A hit counts only at a multiple of
// four digits, where a UTF-16 unit begins: in "03c003f00" the match at 1 straddles units and is
// passed over.
bool holdsHexOpening(std::string_view value)
{
    std::string lower(value);
    // The cast matters because tolower is undefined for negative char values, which UTF-8 bytes
    // can be.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower.find(hexScriptOpening); at != std::string::npos; at = lower.find(hexScriptOpening, at + 1))
        if (at % hexDigitsPerUnit == 0)
            return true;
    return false;
}

bool holdsOpening(std::string_view value, bool legacy)
{
    return value.find(scriptOpening) != std::string_view::npos || (legacy && holdsHexOpening(value));
}

// The keys of an effect section that name its effect: in this editor's
// files and in legacy object files.
constexpr std::string_view effectNameKeys[] = {"effect.name", "_name"};

bool isEffectNameKey(std::string_view key)
{
    return std::find(std::begin(effectNameKeys), std::end(effectNameKeys), key) != std::end(effectNameKeys);
}

// Converted once and kept, since the constant is wide text while ini values are compared as UTF-8.
const std::string& scriptControlName()
{
    static const std::string name = System::toUtf8(Effect::EffectName::ScriptControl);
    return name;
}

const std::string& scriptControlKey()
{
    static const std::string key = System::toUtf8(Effect::EffectName::ScriptControlScript);
    return key;
}

// The script control effect's script runs in a restricted state of its own
// on every run, whatever the project's trust: it is no script text the
// trust covers, "<?" or not.
bool isScriptControl(const Effect::EffectBase& effect, const Effect::EffectItem& item)
{
    return std::wstring_view(effect.name) == Effect::EffectName::ScriptControl &&
           item.name.utf8() == scriptControlKey();
}

} // namespace

bool holdsInlineScript(const System::IniFile& file) { return findInlineScripts(file).holds; }

bool holdsLegacyInlineScript(const System::IniFile& file) { return findInlineScripts(file, true).holds; }

// Depends on call order: a name key sets the state that later values of the same section are
// tested against. A script value arriving before its effect's name would be treated as ordinary
// text and could enter the digest.
void ScriptTextDigest::addValue(std::string_view section, std::string_view key, std::string_view value)
{
    if (isEffectNameKey(key)) {
        inScriptSection_ = value == scriptControlName();
        // The section is remembered too, so the exemption does not carry over to a following
        // section that names no effect.
        scriptSection_.assign(section);
        return;
    }
    // The script control effect's script always runs restricted.
    if (inScriptSection_ && section == scriptSection_ && key == scriptControlKey())
        return;
    if (holdsOpening(value, legacy_))
        addEntry(section, key, value);
}

// The zero bytes mark where section and key end; without them "ab" with "c" and "a" with "bc"
// would give the same entry.
void ScriptTextDigest::addEntry(std::string_view section, std::string_view key, std::string_view value)
{
    std::string entry;
    entry.reserve(section.size() + key.size() + value.size() + 2);
    entry.append(section).push_back('\0');
    entry.append(key).push_back('\0');
    entry.append(value);
    entries_.push_back(std::move(entry));
}

// Plain text has no section or key, so its entry is two zero bytes followed by the text.
void ScriptTextDigest::addText(const std::wstring& text) { addValue({}, {}, System::toUtf8(text)); }

// Sorts a copy, so the order of arrival does not matter and more values can still be added
// afterwards. Equal entries are not merged: the same script held twice gives another digest than
// held once.
ScriptTexts ScriptTextDigest::result() const
{
    std::vector<std::string> sorted = entries_;
    std::sort(sorted.begin(), sorted.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string& entry : sorted) {
        // The length first, so that no two lists of entries feed the same
        // bytes.
        const std::string length = std::to_string(entry.size()) + ':';
        hash.addData(QByteArrayView(length.data(), static_cast<qsizetype>(length.size())));
        hash.addData(QByteArrayView(entry.data(), static_cast<qsizetype>(entry.size())));
    }
    return ScriptTexts{!sorted.empty(), hash.result().toHex().toStdString()};
}

// Each section is walked twice because addValue needs the effect's name before the other values,
// and the stored key order may not put it first.
ScriptTexts findInlineScripts(const System::IniFile& file, bool legacy)
{
    ScriptTextDigest digest(legacy);
    for (const auto& [section, keys] : file.sections()) {
        // The effect's name first, as it was written.
        for (const auto& [key, value] : keys)
            if (isEffectNameKey(key))
                digest.addValue(section, key, value.text);
        for (const auto& [key, value] : keys)
            if (!isEffectNameKey(key))
                digest.addValue(section, key, value.text);
    }
    return digest.result();
}

ScriptTexts findInlineScripts(const std::wstring& text)
{
    ScriptTextDigest digest;
    digest.addText(text);
    return digest.result();
}

ScriptTexts findInlineScripts(const std::wstring& text, const Effect::EffectBase& effect,
                              const Effect::EffectItem& item)
{
    // An empty digest gives holds as false and the hash of no input, the same result as text
    // without an opening.
    if (isScriptControl(effect, item))
        return ScriptTextDigest().result();
    return findInlineScripts(text);
}

namespace {

// The effect's name stands where a file's section name would. No name key is sent first, so the
// script control test has to be made here and not left to addValue.
void addItem(ScriptTextDigest& digest, const Effect::EffectBase& effect, const Effect::EffectItem& item)
{
    if (!isScriptControl(effect, item))
        digest.addValue(System::toUtf8(effect.name), item.name.utf8(), item.toString());
}

void addEffect(ScriptTextDigest& digest, const Effect::EffectBase& effect)
{
    for (const Effect::EffectItem* item : effect.items)
        if (item)
            addItem(digest, effect, *item);
}

} // namespace

// Null objects and effects are skipped. Everything goes into one digest, so the order of objects
// and effects has no influence on it.
ScriptTexts findInlineScripts(const std::vector<std::shared_ptr<Object>>& objects)
{
    ScriptTextDigest digest;
    for (const auto& object : objects) {
        if (!object)
            continue;
        for (const auto& effect : object->effects)
            if (effect)
                addEffect(digest, *effect);
    }
    return digest.result();
}

ScriptTexts findInlineScripts(const Effect::EffectBase& effect)
{
    ScriptTextDigest digest;
    addEffect(digest, effect);
    return digest.result();
}

ScriptTexts findInlineScripts(const Effect::EffectBase& effect, const Effect::EffectItem& item)
{
    ScriptTextDigest digest;
    addItem(digest, effect, item);
    return digest.result();
}

} // namespace Edit
