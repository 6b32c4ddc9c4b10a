#pragma once

#include <algorithm>
#include <cstdint>

namespace Media {

// The text decorations the text object and the scripts' "text" load share:
// the outline width per pixel of font size, the shadow strength and whether
// outline corners are rounded, which Media::TextDraw interprets.
struct TextDecoration {
    float outlineFactor;
    float shadowAlpha;
    bool rounded;

    static constexpr int32_t Count = 7;

    // The decoration of an index, clamped to 0 .. Count - 1: plain, shadow,
    // light shadow, outline, thin outline, thick outline, square outline.
    static const TextDecoration& of(int32_t index)
    {
        static constexpr TextDecoration table[Count] = {
            {0.0f, 0.0f, true},   {0.0f, 1.0f, true},   {0.0f, 0.5f, true},  {0.15f, 0.0f, true},
            {0.075f, 0.0f, true}, {0.225f, 0.0f, true}, {0.075f, 0.0f, false},
        };
        return table[std::clamp(index, 0, Count - 1)];
    }
};

} // namespace Media
