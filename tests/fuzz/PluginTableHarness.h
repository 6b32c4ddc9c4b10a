#pragma once

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Whole plug-in tables made from the input: a filter plug-in's table with
// its item records, which the host copies and builds an effect from, or an
// input plug-in's table whose calls hand back the input's file description
// (sizes, formats, track numbers) and fill the frames and sound the host
// asks for. Listed in Harnesses.cpp.
void runPluginTable(const uint8_t* data, size_t size);

} // namespace Fuzz
