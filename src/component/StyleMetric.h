#pragma once

#include <cstdint>

namespace Component {

// A size of "style.conf" [Layout]; a missing or malformed value raises the
// settings service's error, unless the service does not exist (then the
// fallback applies).
int32_t styleMetric(const char* key);
int32_t styleMetric(const char* key, int32_t fallback);
// The height of one item row: "SettingItemHeight" + 2.
int32_t settingRowHeight();

} // namespace Component
