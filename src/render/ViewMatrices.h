#pragma once

#include "effect/OutputView.h"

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

} // namespace Render
