#include "effect/EffectConfig.h"

namespace Effect {

// The configuration files come with the settings service, which is not part
// of the build yet; until then no legacy name is mapped and no item is
// excluded by default.
std::wstring mapLegacyEffectName(const std::wstring& legacyName)
{
    return legacyName;
}

std::optional<std::wstring> mapLegacyItemName(const std::wstring&, const std::wstring&)
{
    return std::nullopt;
}

std::wstring getDefaultPresetExclude(const std::wstring&)
{
    return {};
}

} // namespace Effect
