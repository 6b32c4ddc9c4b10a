#pragma once

// Whether this test program runs under AddressSanitizer, which takes more
// address space than a limit a test sets and reports a fault itself
// (exiting with 1) instead of dying by its signal.
namespace Test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSanitizerBuild = true;
#else
inline constexpr bool addressSanitizerBuild = false;
#endif
#else
inline constexpr bool addressSanitizerBuild = false;
#endif

} // namespace Test
