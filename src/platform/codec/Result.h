#pragma once

#include <cstdint>

namespace Platform::Codec {

// Every fallible call of the codec layer returns 0 for success or a
// negative FFmpeg error code; callers print it where the codec interfaces
// of other systems print theirs.
using Result = int32_t;

inline constexpr Result Ok = 0;

inline bool failed(Result result) { return result < 0; }

// FFmpeg's description of the code.
const char* resultText(Result result);

// The codes the layer uses for its own refusals.
Result invalidArgument();
Result notSupported();
Result outOfMemory();

} // namespace Platform::Codec
