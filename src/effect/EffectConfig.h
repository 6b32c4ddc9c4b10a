#pragma once

#include <optional>
#include <string>

namespace Effect {

// What the effect framework reads from the program's configuration files.

// effect.conf [OldScript]: the registry name a legacy effect name stands
// for; the name itself when it has no entry.
std::wstring mapLegacyEffectName(const std::wstring& legacyName);

// effect.conf [OldScript.<effect>]: the item name a legacy parameter name
// of that effect stands for.
std::optional<std::wstring> mapLegacyItemName(const std::wstring& effectName, const std::wstring& legacyKey);

// system.conf [PresetExclude]: the items presets of that effect leave out
// by default ("|"-separated), or empty.
std::wstring getDefaultPresetExclude(const std::wstring& effectName);

} // namespace Effect
