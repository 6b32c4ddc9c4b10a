#pragma once

#include <cstdint>

// Plain value types of the 2D drawing layer. Coordinates are pixels of the
// target (one unit = one pixel at 96 dpi); y grows downwards.
namespace Platform::Draw2D {

struct PointF {
    float x = 0;
    float y = 0;
};

struct SizeF {
    float width = 0;
    float height = 0;
};

struct RectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

struct RectU {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
};

// Straight (not premultiplied) colour, channels nominally 0..1.
struct ColorF {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

// A 2D affine matrix in row-vector form: x' = x·m11 + y·m21 + dx,
// y' = x·m12 + y·m22 + dy.
struct Matrix3x2 {
    float m11 = 1, m12 = 0;
    float m21 = 0, m22 = 1;
    float dx = 0, dy = 0;

    static Matrix3x2 translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Matrix3x2 scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
};

enum class AntialiasMode { PerPrimitive, Aliased };
enum class TextAntialiasMode { Default, ClearType, Grayscale, Aliased };
enum class InterpolationMode { NearestNeighbor, Linear };

} // namespace Platform::Draw2D
