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
// The width of a settings row's label column where `room` is what the row
// leaves for it beside the value part: "SettingItemHeaderWidth" as long as
// it fits, narrower in a narrow panel so that values stay whole, but never
// below `leastSquares` item heights (two: a label's icon square and its first
// letters; one: the first letters of a label without an icon). Every
// settings panel's rows use it, so labels give way and values never.
int32_t labelColumnWidth(int32_t room, int32_t leastSquares = 2);

} // namespace Component
