#pragma once

#include <string>

namespace Platform::Text {

// The user's locale as a language tag ("ja-JP"), from LC_ALL, LC_MESSAGES
// or LANG; "en-US" when none is set or it is the neutral "C"/"POSIX" locale.
std::wstring userLocaleName();

// Turns a POSIX locale ("ja_JP.UTF-8@x") into a tag ("ja-JP"); empty for
// "C", "POSIX" and empty text.
std::wstring localeTagFromPosix(const std::string& posix);

// Case-insensitive comparison of locale tags.
bool sameLocale(const std::wstring& a, const std::wstring& b);

} // namespace Platform::Text
