#pragma once

#include "effect/OutputView.h"

#include <memory>

namespace Media {
struct LightRecord;
}

namespace Render {

// The three rotations of a view with its scale, without centre and
// position: S * Rz * Ry * Rx.
Effect::Matrix4 makeRotationMatrix(const Effect::OutputView& view);

// The orthographic matrix a light's shadow map is drawn with: seen from the
// governing camera's target moved by the light's offset (its direction),
// looking back at the target, `range` pixels across and `depth` deep.
// Without a camera the target is the origin.
Effect::Matrix4 getCameraOrthoMatrix(const Effect::OutputView& view, const Media::LightRecord& light);

// The layer offset of a scene of width x height pixels as a shift in device
// coordinates, applied after the projection: the identity with the
// translation row (2x / W, -2y / H, 0, 1). None when the offset is zero.
std::shared_ptr<Effect::Matrix4> makeLayerMatrix(int32_t x, int32_t y, int32_t width, int32_t height);

} // namespace Render
