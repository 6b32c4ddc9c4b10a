/*
 * Builds, combines and inverts the 4x4 matrices used to place objects and cameras. A matrix is 16
 * floats stored row by row, and points are row vectors multiplied from the left, so the
 * translation sits in elements 12 to 14. Angles are in radians. lookToMatrix follows the same
 * layout, which lets its view matrix be chained with the others through multiply.
 */
#include "effect/ViewMatrix.h"

#include <cmath>

namespace Effect {

namespace ViewMatrix {

Matrix4 identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The transform `a` acts first, then `b`: scaling by 2 and then moving by 10 sends x = 1 to 12,
// while the swapped order sends it to 22.
Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    return out;
}

// Moves a translation from elements 12 to 14 into 3, 7 and 11, where transformPoint would read it
// as part of w.
Matrix4 transpose(const Matrix4& m)
{
    Matrix4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = m[r * 4 + c];
    return out;
}

Matrix4 inverse(const Matrix4& m)
{
    // Cofactors in double precision: large pixel translations next to small
    // scale factors keep their digits.
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i];
    double inv[16];
    // Each element takes the cofactor of its mirrored position, inv[4] that of a[1] for example,
    // so no transpose is needed afterwards.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first row times its own cofactors, which now stand in the first column of inv. For
    // scaling(2, 4, 5) this gives 40, and out[0] becomes 20 / 40 = 0.5.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4 out{};
    // Without a usable determinant the result is all zeros, not the identity. It sends every point
    // to zero, w included, so a caller that divides by w has to expect this. Only an exact zero
    // counts as singular; a nearly flat matrix is still inverted, with very large elements.
    if (det == 0.0 || !std::isfinite(det))
        return out;
    for (int i = 0; i < 16; ++i)
        out[i] = float(inv[i] / det);
    return out;
}

Matrix4 translation(float x, float y, float z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A factor of 0 flattens an axis, and inverse then returns the zero matrix.
Matrix4 scaling(float x, float y, float z)
{
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}

// A positive angle turns +y towards +z: a quarter turn sends (0, 1, 0) to (0, 0, 1).
Matrix4 rotationX(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

// A positive angle turns +z towards +x, which is why the minus sign stands in the first row here.
Matrix4 rotationY(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// A positive angle turns +x towards +y.
Matrix4 rotationZ(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Takes the point's w as 1 and returns the resulting w undivided, so after a projection the caller
// still has to divide by out[3].
Vector4 transformPoint(const Matrix4& m, float x, float y, float z)
{
    Vector4 out{};
    for (int c = 0; c < 4; ++c)
        out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return out;
}

} // namespace ViewMatrix

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 normalise(Vec3 v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length is caught along with zero; both give the zero
    // vector instead of spreading NaN.
    if (!(length > 0.0f))
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// Below this the up vector is parallel to the view direction.
constexpr float ParallelEpsilon = 1e-6f;

} // namespace

// Builds the view matrix with the camera's side, up and forward axes as columns. Depth grows along
// the direction: with the eye at (0, 0, -10) looking along +z, the origin gets depth 10. A zero
// direction leaves all three axes zero.
Matrix4 lookToMatrix(const Vector4& eye, const Vector4& direction, const Vector4& up)
{
    Vec3 e{eye[0], eye[1], eye[2]};
    Vec3 r2 = normalise({direction[0], direction[1], direction[2]});
    // As r2 has unit length, this is as long as `up` times the sine of the angle between them, so
    // a zero up vector counts as parallel too.
    Vec3 side = cross({up[0], up[1], up[2]}, r2);
    // Looking along the up vector leaves no sideways axis: the depth axis
    // stands in for up, so a camera looking straight up or down still sees.
    if (length(side) < ParallelEpsilon)
        side = cross({0, 0, 1}, r2);
    Vec3 r0 = normalise(side);
    // Recomputes up at right angles to the other two axes, so the `up` passed in may lean towards
    // the direction and need not have unit length.
    Vec3 r1 = cross(r2, r0);
    // The last row moves the eye to the origin, measured along the camera's axes.
    return {r0.x, r1.x, r2.x, 0, r0.y, r1.y, r2.y, 0, r0.z, r1.z, r2.z, 0, -dot(r0, e), -dot(r1, e), -dot(r2, e), 1};
}

} // namespace Effect
