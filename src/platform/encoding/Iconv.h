#pragma once

#include <string>

namespace Platform::Encoding {

// Converts bytes from one iconv encoding to another. An input unit that is
// invalid or has no twin in the target encoding is replaced by `substitute`
// (bytes already in the target encoding) and skipped, as the system
// converters do by default. An unknown encoding name gives the empty text.
std::string convert(const char* fromCode, const char* toCode, const std::string& input,
                    const std::string& substitute, size_t inputUnit = 1);

// The encoding name of wchar_t strings on this platform.
const char* wideCode();

} // namespace Platform::Encoding
