#pragma once

#include "plomer2/host.h"

#include <cstdint>
#include <string>

namespace Plugin::ProjectData {

// The PROJECT_FILE functions: they act on the project's data of the
// plug-in whose key the plug-in service holds now. Main thread only.
PROJECT_FILE table();

// Keys with "=", a line break or a leading "[" and values with a line
// break would not read back from the project file (or would forge
// sections in it): they are refused.
bool isStorableKey(const char* key);
bool isStorableValue(const char* value);

// Bytes as two lower-case hexadecimal digits each, and back. Decoding
// fails when the text's length is not 2 * size or a byte's first digit is
// not hexadecimal; a bad second digit leaves the first digit's value.
std::string encodeBinary(const void* data, size_t size);
bool decodeBinary(const std::string& text, void* data, size_t size);

// The largest blob set_param_binary stores.
inline constexpr int32_t maxBinarySize = 4096;

} // namespace Plugin::ProjectData
