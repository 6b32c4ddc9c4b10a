#pragma once

#include <cstdint>

// The one random generator of the effects and scripts: a stateless hash of a
// seed and a position (a frame, a particle, a swing), stepped as often as
// values are needed. The same two numbers always give the same values, so a
// frame renders alike in any order and on every render. All arithmetic is
// unsigned 64-bit with wrap-around.
namespace System::HashRandom {

inline constexpr uint64_t K1 = 0x137bd137bd137bd1ull;
inline constexpr uint64_t K2 = 0x37bd137bd137bd13ull;
inline constexpr uint64_t K3 = 0x7bd137bd137bd137ull;
inline constexpr uint64_t K4 = 0xbd137bd137bd137bull;

// The state of a seed and a position; both enter sign-extended (a 32-bit
// position widens to the same state as its 64-bit value).
constexpr uint64_t seeding(int32_t seed, int64_t position)
{
    const auto s = static_cast<uint64_t>(static_cast<int64_t>(seed));
    const auto n = static_cast<uint64_t>(position);
    uint64_t h = s * 135829u + n * 97553u;
    h = (h ^ (h << 17) ^ K1) + s;
    h = (h ^ (h >> 19) ^ K2) + n;
    h = (h ^ (h << 41) ^ K3) + s;
    return (h ^ (h >> 47) ^ K4) + n;
}

// The next state.
constexpr uint64_t step(uint64_t x)
{
    const uint64_t t = x * 97555u - (x / 135829u) * 135829u;
    const uint64_t a = t ^ (t << 17) ^ K1;
    const uint64_t b = a ^ (a >> 19) ^ K2;
    const uint64_t c = b ^ (b << 41) ^ K3;
    return c ^ (c >> 47) ^ K4;
}

// A state as a number from 0 to 1, in single precision.
constexpr float value(uint64_t x)
{
    return static_cast<float>(x % 4294967297ull) * (1.0f / 4294967296.0f);
}

} // namespace System::HashRandom
