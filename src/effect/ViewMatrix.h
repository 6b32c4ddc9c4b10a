#pragma once

#include "effect/OutputView.h"

#include <array>

namespace Effect {

// A point or direction (x, y, z, w).
using Vector4 = std::array<float, 4>;

// Row-vector 4x4 matrix helpers: p' = p * M, and in multiply(a, b) the
// transform a applies first.
namespace ViewMatrix {

Matrix4 identity();
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
Matrix4 transpose(const Matrix4& m);
// The inverse, or the zero matrix for a singular one (a collapsed object
// then yields no normals instead of infinities).
Matrix4 inverse(const Matrix4& m);
Matrix4 translation(float x, float y, float z);
Matrix4 scaling(float x, float y, float z);
// Angles in radians.
Matrix4 rotationX(float angle);
Matrix4 rotationY(float angle);
Matrix4 rotationZ(float angle);
// The point (x, y, z, 1) through m, before the perspective divide.
Vector4 transformPoint(const Matrix4& m, float x, float y, float z);

// Degrees to radians as the views convert them.
constexpr float DegreeToRadian = 0.017453292f;

} // namespace ViewMatrix

// The left-handed look-to view matrix: r2 = normalise(direction),
// r0 = normalise(up x r2), r1 = r2 x r0; a zero-length vector normalises to
// zero. An up parallel to the direction is replaced by (0, 0, 1). Only x,
// y and z of each vector are read.
Matrix4 lookToMatrix(const Vector4& eye, const Vector4& direction, const Vector4& up);

} // namespace Effect
