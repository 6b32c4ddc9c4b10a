/*
 * Looks up panel sizes by key in the layout settings. Without a settings service, the one-argument
 * lookup uses the small table here and the other uses the caller's fallback.
 */
#include "component/StyleMetric.h"

#include "setting/SettingService.h"
#include "system/Singleton.h"

#include <algorithm>
#include <string_view>

namespace Component {

namespace {

// Sizes the panels need when no settings service was started (tools and
// tests that build a panel alone).
struct Fallback {
    const char* key;
    int32_t value;
};
constexpr Fallback fallbacks[] = {
    {"SettingItemHeight", 22},      {"SettingItemMarginWidth", 8}, {"SettingItemHeaderWidth", 128},
    {"SettingHeaderHeight", 22},    {"ScrollBarSize", 20},         {"ListItemHeight", 20},
};

int32_t fallbackOf(const char* key)
{
    for (const Fallback& f : fallbacks)
        if (std::string_view(f.key) == key)
            return f.value;
    // A key that is not in the table gives a size of 0.
    return 0;
}

} // namespace

int32_t styleMetric(const char* key)
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return fallbackOf(key);
    return settings->layout.value(key).toInt();
}

int32_t styleMetric(const char* key, int32_t fallback)
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return fallback;
    return settings->layout.value(key).toInt(fallback);
}

int32_t settingRowHeight()
{
    return styleMetric("SettingItemHeight") + 2;
}

int32_t labelColumnWidth(int32_t room, int32_t leastSquares)
{
    const int32_t header = styleMetric("SettingItemHeaderWidth");
    // Capping the minimum at the header width keeps the clamp's lower bound from passing its upper
    // one. With a header of 128, an item height of 22 and leastSquares 3, the minimum is 66: a
    // room of 50 gives 66, 100 stays 100 and 200 gives 128.
    const int32_t least = std::min(header, leastSquares * styleMetric("SettingItemHeight"));
    return std::clamp(room, least, header);
}

} // namespace Component
