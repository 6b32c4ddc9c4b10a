#pragma once

#include <algorithm>
#include <cstdint>

namespace System {

// Blend numbers as objects, project files and scripts store them. 0 to 12
// mix colours, in the order of the blend-mode display table; 20 to 23 are
// alpha operations, which write the target's alpha and never mix colours.
// No blend has a number from 13 to 19.
enum class BlendMode : int32_t {
    Normal = 0,
    Add = 1,
    Subtract = 2,
    Multiply = 3,
    Screen = 4,
    Overlay = 5,
    Lighten = 6,
    Darken = 7,
    Luminosity = 8,
    Chroma = 9,
    Shadow = 10,
    LightDark = 11,
    Difference = 12,
    AlphaAdd = 20,
    AlphaAdd2 = 21,
    AlphaMax = 22,
    AlphaSubtract = 23,
};

constexpr BlendMode LargestBlendMode = BlendMode::AlphaSubtract;

// Blend values read from files and scripts are held to the numbers above.
constexpr int32_t clampBlendMode(int32_t mode)
{
    return std::clamp(mode, int32_t(BlendMode::Normal), int32_t(LargestBlendMode));
}

constexpr bool isNormalBlend(int32_t mode)
{
    return mode == int32_t(BlendMode::Normal);
}

constexpr bool isAlphaOperation(int32_t mode)
{
    return mode >= int32_t(BlendMode::AlphaAdd);
}

} // namespace System
