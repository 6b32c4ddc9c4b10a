#pragma once

#include <cstdint>
#include <string>

namespace Platform::Text {

// The language tag ("ja-jp") of a Windows language id as font name tables
// store it; empty for ids the table does not know.
std::wstring localeFromWindowsLanguage(uint16_t languageId);

} // namespace Platform::Text
