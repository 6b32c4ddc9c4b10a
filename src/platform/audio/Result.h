#pragma once

#include <cstdint>

namespace Platform::Audio {

// Fallible calls return 0 for success or an HRESULT-form system error
// (0x8007xxxx with an errno value), which the error texts print.
using Result = int32_t;

inline constexpr Result Ok = 0;

inline bool failed(Result result) { return result != Ok; }

Result fromErrno(int error);

} // namespace Platform::Audio
