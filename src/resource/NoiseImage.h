#pragma once

#include "system/HashRandom.h"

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

// The fields' generator state: seed 0 at position 0.
constexpr uint64_t seed = System::HashRandom::seeding(0, 0);

} // namespace Resource::NoiseImage
