#pragma once

// Filtered texture reads on the CPU as the samplers of the registry make
// them: bilinear between texel centres, with a transparent border, a
// clamped edge, wrapping or mirroring outside the image.
#include "FilterFixture.h"

#include <cmath>

namespace FilterTest {

enum class Address { Border, Clamp, Wrap, Mirror };

inline int addressed(int i, int n, Address mode)
{
    switch (mode) {
    case Address::Border:
        return i < 0 || i >= n ? -1 : i;
    case Address::Clamp:
        return std::clamp(i, 0, n - 1);
    case Address::Wrap:
        return ((i % n) + n) % n;
    case Address::Mirror: {
        const int period = 2 * n;
        int m = ((i % period) + period) % period;
        return m < n ? m : period - 1 - m;
    }
    }
    return -1;
}

inline Pixel texel(const Image& image, int x, int y, Address u, Address v)
{
    const int tx = addressed(x, image.w, u), ty = addressed(y, image.h, v);
    return tx < 0 || ty < 0 ? Pixel{} : image.at(tx, ty);
}

// The bilinear sample at texture coordinate (s, t).
inline Pixel sampleLinear(const Image& image, float s, float t, Address u = Address::Border,
                          Address v = Address::Border)
{
    const float x = s * float(image.w) - 0.5f, y = t * float(image.h) - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = int(fx), y0 = int(fy);
    const float ax = x - fx, ay = y - fy;
    const Pixel p00 = texel(image, x0, y0, u, v), p10 = texel(image, x0 + 1, y0, u, v);
    const Pixel p01 = texel(image, x0, y0 + 1, u, v), p11 = texel(image, x0 + 1, y0 + 1, u, v);
    Pixel out{};
    for (size_t c = 0; c < 4; ++c)
        out[c] = (p00[c] * (1 - ax) + p10[c] * ax) * (1 - ay) + (p01[c] * (1 - ax) + p11[c] * ax) * ay;
    return out;
}

// The shared footprint sampling of the resizing passes: one sample when a
// pixel covers at most 1.05 texels per axis, else an n × n grid over the
// footprint (gx across, gy down, in texture coordinates), n from the
// footprint's size in texels.
inline Pixel adaptiveSample(const Image& image, float s, float t, float gxs, float gxt, float gys, float gyt,
                            float footX, float footY, Address u = Address::Border, Address v = Address::Border)
{
    if (footX < 1.05f && footY < 1.05f)
        return sampleLinear(image, s, t, u, v);
    const int nx = std::clamp(int(std::trunc(footX * 0.5f + 1.5f)), 1, 16);
    const int ny = std::clamp(int(std::trunc(footY * 0.5f + 1.5f)), 1, 16);
    const float os = s - (gxs + gys) * 0.5f, ot = t - (gxt + gyt) * 0.5f;
    Pixel sum{};
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const float fi = (float(i) + 0.5f) / float(nx), fj = (float(j) + 0.5f) / float(ny);
            const Pixel p = sampleLinear(image, os + fi * gxs + fj * gys, ot + fi * gxt + fj * gyt, u, v);
            for (size_t c = 0; c < 4; ++c)
                sum[c] += p[c];
        }
    for (float& c : sum)
        c /= float(nx * ny);
    return sum;
}

inline Image scaled(Image image, const std::vector<float>& factor)
{
    for (size_t i = 0; i < image.p.size(); ++i)
        for (float& c : image.p[i])
            c *= factor[i];
    return image;
}

} // namespace FilterTest
