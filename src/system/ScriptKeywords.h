#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// The keywords of the script API. Built on first use, never changed, read
// from any thread.
namespace System::ScriptKeyword {

// Blend keyword to blend number: 0 to 12 are the blend modes of the display
// table in the same order; 20 to 23 the alpha operations; no keyword has a
// number from 13 to 19.
const std::unordered_map<std::string, int32_t>& blend();

// What the script object's load call loads; each selects one loading
// function of the script API.
enum class LoadTarget : int32_t { Movie, Image, Text, Figure, Plane, FrameBuffer, TempBuffer, Layer, Before };
const std::unordered_map<std::string, LoadTarget>& loadTarget();

} // namespace System::ScriptKeyword
