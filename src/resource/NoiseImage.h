#pragma once

#include <cstdint>
#include <vector>

// The two 256 × 256 noise fields that effects sample: single floats, row
// by row. Deterministic: every run makes the same fields.
namespace Resource::NoiseImage {

constexpr uint32_t side = 256;

// Each of the 65536 values (k + 0.5) / 65536 exactly once, shuffled.
std::vector<float> permutation();
// Random values smoothed by a 3 × 3 filter (wrapping), spread to -0.5 .. 0.5.
std::vector<float> smooth();

// The generator's state after one step.
uint64_t step(uint64_t state);
constexpr uint64_t seed = 0xE6664C4F32C445C6ull;

} // namespace Resource::NoiseImage
