#pragma once

#include "system/Config.h"

#include <optional>

namespace Cache {

// Each cache owns one size setting in megabytes in the section "Cache" of
// the user settings file: read when the cache is made, and bound (written
// back when the binding ends, and by the close's early save). Without a
// settings file (tools, tests) the defaults stand and nothing is written.
void loadCacheSection(System::Config::Section& section, std::optional<System::Config::SectionBinding>& binding);

} // namespace Cache
