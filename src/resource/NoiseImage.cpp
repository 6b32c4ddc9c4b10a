/*
 * Computes the two noise fields from the same fixed seed, using integer steps of the hash
 * generator, so no state is kept between calls. One shuffles an even ramp, the other blurs random
 * values and stretches the result.
 */
#include "resource/NoiseImage.h"

#include "system/HashRandom.h"

#include <algorithm>
#include <utility>

namespace Resource::NoiseImage {

std::vector<float> permutation()
{
    const size_t count = side * side;
    std::vector<float> values(count);
    for (size_t k = 0; k < count; ++k)
        values[k] = static_cast<float>((static_cast<double>(k) + 0.5) / 65536.0);
    uint64_t s = seed;
    for (size_t i = 0; i < count; ++i) {
        // Swapping only moves values, so each one stays in the field once. The 0xFFFF mask covers
        // exactly the 65536 entries and depends on a side of 256.
        for (int n = 0; n < 4; ++n) {
            s = System::HashRandom::step(s);
            std::swap(values[i], values[s & 0xFFFF]);
        }
    }
    return values;
}

std::vector<float> smooth()
{
    const size_t count = side * side;
    std::vector<double> random(count);
    uint64_t s = seed;
    for (size_t i = 0; i < count; ++i) {
        s = System::HashRandom::step(s);
        // The remainder runs from 0 to 4294967296 inclusive, so the result can be exactly 1.
        random[i] = static_cast<double>(s % 4294967297ull) * (1.0 / 4294967296.0);
    }
    std::vector<double> filtered(count);
    const int n = static_cast<int>(side);
    // Adding n before the remainder keeps it from going negative: -1 wraps to 255 and 256 to 0.
    auto at = [&](int x, int y) { return random[static_cast<size_t>(((y + n) % n) * n + (x + n) % n)]; };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The weights add up to 16 and are not divided out, because the stretch below removes
            // any common factor.
            filtered[static_cast<size_t>(y * n + x)] =
                4 * at(x, y) + 2 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1))
                + at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
        }
    }
    const auto [low, high] = std::minmax_element(filtered.begin(), filtered.end());
    const double smallest = *low;
    const double range = *high - smallest;
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(range > 0 ? (filtered[i] - smallest) / range - 0.5 : 0.0);
    return values;
}

} // namespace Resource::NoiseImage
