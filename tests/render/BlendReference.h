#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// The CPU reference of an object drawn over the frame: every blend mode of
// the drawing at an opacity, on premultiplied colours.
namespace BlendReference {

using Pixel = std::array<float, 4>;

inline float luma(const float* c)
{
    return c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f;
}

// The compositing of a premultiplied source s (alpha a) at opacity o over
// the destination d, as the frame shows it after the "over" blend.
inline Pixel composite(int mode, Pixel s, float o, Pixel d)
{
    const float a = s[3];
    float r[3];
    for (int i = 0; i < 3; ++i) {
        float si = s[size_t(i)], di = d[size_t(i)];
        switch (mode) {
        case 1: r[i] = di * a + si; break;
        case 2: r[i] = di * a - si; break;
        case 3: r[i] = di * si; break;
        case 4: r[i] = si + di * (a - si); break;
        case 5: r[i] = di < 0.5f ? 2 * di * si : 2 * (si + di * (a - si)) - a; break;
        case 6: r[i] = std::max(si, a * di); break;
        case 7: r[i] = std::min(si, a * di); break;
        case 10: r[i] = std::clamp(di * a + si - a, 0.0f, a); break;
        case 11: r[i] = std::clamp(di * a + 2 * si - a, 0.0f, a); break;
        case 12: r[i] = std::fabs(di * a - si); break;
        default: r[i] = si; break;
        }
    }
    if (mode == 8 || mode == 9) {
        // Luminance of one side with the colour difference of the other.
        float ad[3] = {a * d[0], a * d[1], a * d[2]};
        const float* lumaFrom = mode == 8 ? s.data() : ad;
        const float* chromaFrom = mode == 8 ? ad : s.data();
        float y = luma(lumaFrom);
        float cb = chromaFrom[0] * -0.169f + chromaFrom[1] * -0.331f + chromaFrom[2] * 0.5f;
        float cr = chromaFrom[0] * 0.5f + chromaFrom[1] * -0.419f + chromaFrom[2] * -0.081f;
        r[0] = y + 1.402f * cr;
        r[1] = y - 0.344f * cb - 0.714f * cr;
        r[2] = y + 1.772f * cb;
    }
    Pixel out;
    const float outAlpha = a * o;
    for (int i = 0; i < 3; ++i)
        out[size_t(i)] = r[i] * o + d[size_t(i)] * (1 - outAlpha);
    out[3] = outAlpha + d[3] * (1 - outAlpha);
    return out;
}

} // namespace BlendReference
