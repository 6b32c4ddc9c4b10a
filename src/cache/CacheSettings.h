#pragma once

#include "system/Config.h"

namespace Cache {

// Each cache owns one size setting in megabytes in the section "Cache" of
// the user settings file: read when the cache is made, written back when it
// goes. Without a settings file (tools, tests) the defaults stand and
// nothing is written.
void loadCacheSection(System::Config::Section& section);
void saveCacheSection(const System::Config::Section& section);

} // namespace Cache
