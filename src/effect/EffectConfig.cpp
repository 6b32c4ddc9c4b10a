/*
 * Looks up effect names, item names and preset exclusions in the configuration files held by the
 * settings service. Each lookup also works without that service and then gives the same answer as
 * for a missing entry.
 */
#include "effect/EffectConfig.h"

#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/Strings.h"

namespace Effect {

namespace {

// The value of a key when the file has it, whatever its text.
std::optional<std::wstring> findText(const System::IniFile& file, const std::string& section, const std::string& key)
{
    const System::IniFile::SectionRef ref = file.getSection(section);
    const System::IniFile::VALUE* value = ref.keys().find(key);
    // Only an absent key gives nullopt. A key with empty text gives an empty string, so value_or
    // in the callers does not replace it with the fallback.
    if (!value)
        return std::nullopt;
    return System::fromUtf8(value->text);
}

} // namespace

std::wstring mapLegacyEffectName(const std::wstring& legacyName)
{
    const auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return legacyName;
    return findText(settings->effectFile, "OldScript", System::toUtf8(legacyName)).value_or(legacyName);
}

std::optional<std::wstring> mapLegacyItemName(const std::wstring& effectName, const std::wstring& legacyKey)
{
    const auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return std::nullopt;
    // Each effect has a section of its own: for an effect named Blur the key is looked up in
    // "OldScript.Blur".
    return findText(settings->effectFile, "OldScript." + System::toUtf8(effectName), System::toUtf8(legacyKey));
}

std::wstring getDefaultPresetExclude(const std::wstring& effectName)
{
    const auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return {};
    return findText(settings->systemFile, "PresetExclude", System::toUtf8(effectName)).value_or(std::wstring());
}

} // namespace Effect
