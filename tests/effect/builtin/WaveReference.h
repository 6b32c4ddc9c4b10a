/*
 * Builds the expected image of a waveform pass from a row of column values and the settings in
 * Pass, one pixel at a time. Both drawing functions map the pixel centre to cell coordinates, skip
 * it if inGap puts it between cells, and compare its cell row with rows derived from the column
 * values. Pixels that are skipped or not reached stay at zero in all channels.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// CPU references of the waveform input's passes: a pixel at its centre,
// cells of nx by ny shrunk to `pad` about their centres, the line joining
// each column's value to the next, the bars of a spectrum.
namespace WaveReference {

using Pixel = std::array<float, 4>;

// The pads are half extents in cell units: 0.5 keeps the whole cell, 0.3 keeps the fractions from
// 0.2 to 0.8.
struct Pass {
    int w, h, nx, ny;
    float padX, padY, gain;
    Pixel color;
};

inline bool inGap(double u, double v, const Pass& p)
{
    const double fu = u - std::floor(u), fv = v - std::floor(v);
    return std::abs(fu - 0.5) > p.padX || std::abs(fv - 0.5) > p.padY;
}

// Columns off either end read as 0, so the line can look one column back and two ahead at the
// edges without leaving the row.
inline float at(const std::vector<float>& row, int column)
{
    return column < 0 || column >= int(row.size()) ? 0.0f : row[size_t(column)];
}

inline std::vector<Pixel> line(const std::vector<float>& row, const Pass& p)
{
    // A value of 0 lands in the middle: with ny = 10, floor(10 * 0.5) = 5. Large values give rows
    // outside the grid, which no pixel matches.
    auto rowOf = [&](int column) { return int(std::floor(double(p.ny) * (at(row, column) * p.gain + 0.5))); };
    auto ramp = [](double n, double span) { return span == 0.0 ? 0.0 : n / span; };
    std::vector<Pixel> out(size_t(p.w * p.h), Pixel{0, 0, 0, 0});
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const double u = double(p.nx) * (x + 0.5) / p.w, v = double(p.ny) * (y + 0.5) / p.h;
            if (inGap(u, v, p))
                continue;
            const int c = int(u), r = int(v);
            const int y0 = rowOf(c - 1), y1 = rowOf(c), y2 = rowOf(c + 1), y3 = rowOf(c + 2);
            double a = 0.0;
            if ((y1 <= r && r <= y2 + 1) || (y2 <= r && r <= y1 + 1)) {
                a = 1.0;
            } else {
                // The line fades towards the neighbouring columns' values. With y0 = 2 and y1 = 5,
                // rows 2, 3 and 4 get 0, 0.25 and 0.5, while row 5 is already solid through the
                // branch above.
                if (y0 <= r && r <= y1 + 1)
                    a = ramp(r - y0, y1 + 1 - y0);
                else if (y1 <= r && r <= y0 + 1)
                    a = ramp(r - y0 - 1, y1 - y0 - 1);
                if (y2 <= r && r <= y3 + 1)
                    a += ramp(r - y3 - 1, y2 - y3 - 1);
                else if (y3 <= r && r <= y2 + 1)
                    a += ramp(r - y3, y2 + 1 - y3);
                a = std::clamp(a, 0.0, 1.0);
            }
            for (size_t k = 0; k < 4; ++k)
                out[size_t(y * p.w + x)][k] = float(p.color[k] * a);
        }
    return out;
}

inline std::vector<Pixel> spectrum(const std::vector<float>& row, const Pass& p, bool mirrored)
{
    std::vector<Pixel> out(size_t(p.w * p.h), Pixel{0, 0, 0, 0});
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const double u = double(p.nx) * (x + 0.5) / p.w;
            // Mirrored rows count outwards from the middle, plain rows count up from the bottom
            // edge.
            const double v = mirrored ? double(p.ny) * std::abs(p.h - 2.0 * (y + 0.5)) / p.h
                                      : double(p.ny) * (p.h - (y + 0.5)) / p.h;
            if (inGap(u, v, p))
                continue;
            const int level = int(std::floor(at(row, int(u)) * p.gain * p.ny));
            const int r = int(v);
            // With ny = 10, gain 1 and a value of 0.35 the level is 3: the plain form fills rows 0
            // to 2, the mirrored one rows 0 to 3 on both sides, so a level of 0 still draws its
            // middle row.
            if (mirrored ? r <= level : r < level)
                out[size_t(y * p.w + x)] = p.color;
        }
    return out;
}

} // namespace WaveReference
