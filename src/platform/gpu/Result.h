#pragma once

#include <cstdint>

namespace Platform::Gpu {

// Every fallible call of the layer returns a result code where Direct3D
// returns an HRESULT: 0 for success, a negative VkResult for a failure of
// the driver, or one of the layer's own codes below. Callers format it into
// their error texts with resultText.
using Result = int32_t;

inline constexpr Result Ok = 0;
// Layer codes (outside the range of VkResult values).
inline constexpr Result InvalidArgument = -0x7fff0001;
inline constexpr Result UnsupportedFormat = -0x7fff0002;
inline constexpr Result InvalidShader = -0x7fff0003;
inline constexpr Result NoDevice = -0x7fff0004;
inline constexpr Result OutOfMemory = -2; // VK_ERROR_OUT_OF_DEVICE_MEMORY

inline bool failed(Result result) { return result < 0; }

// A short English description naming the code ("VK_ERROR_OUT_OF_DEVICE_MEMORY
// (device memory exhausted)"), for the note of an error text.
const char* resultText(Result result);

} // namespace Platform::Gpu
