/*
 * Builds the matrices for a view's rotation, a light's shadow map and a layer's offset. They are
 * written for row vectors: the left factor of a product applies first, and a translation sits in
 * the last row.
 */
#include "render/ViewMatrices.h"

#include "effect/ViewControlSource.h"
#include "effect/ViewMatrix.h"
#include "media/RenderBuffer.h"

#include <cmath>

namespace Render {

using namespace Effect::ViewMatrix;

Effect::Matrix4 makeRotationMatrix(const Effect::OutputView& view)
{
    Effect::Matrix4 m = scaling(view.scaleX, view.scaleY, view.scaleZ);
    m = multiply(m, rotationZ(view.rotationZ * DegreeToRadian));
    m = multiply(m, rotationY(view.rotationY * DegreeToRadian));
    return multiply(m, rotationX(view.rotationX * DegreeToRadian));
}

Effect::Matrix4 getCameraOrthoMatrix(const Effect::OutputView& view, const Media::LightRecord& light)
{
    Effect::Vector4 target{0, 0, 0, 1};
    if (const Effect::CameraViewSource* camera = Effect::findCameraSource(view.cameraObject))
        target = camera->getCameraTarget();
    Effect::Vector4 eye{target[0] + light.position[0], target[1] + light.position[1], target[2] + light.position[2], 1};
    // Comes to the light's position negated, wherever the target is; the target only moves the
    // eye.
    Effect::Vector4 direction{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2], 0};
    Effect::Matrix4 look = Effect::lookToMatrix(eye, direction, {0, 1, 0, 0});
    // A light without size or depth would divide by zero: such a map
    // covers nothing.
    float size = light.range != 0.0f && std::isfinite(light.range) ? light.range : 1.0f;
    float depth = light.depth != 0.0f && std::isfinite(light.depth) ? light.depth : 1.0f;
    // With range 200 and depth 1000, view x from -100 to 100 maps to -1 to 1, with y flipped. View
    // z from -500 to 500 maps to 0 to 1, so the eye lies in the middle of the depth and not at its
    // near end.
    const Effect::Matrix4 ortho = {2.0f / size, 0, 0, 0, 0, -2.0f / size, 0, 0, 0, 0, 1.0f / depth, 0, 0, 0, 0.5f, 1};
    return multiply(look, ortho);
}

std::shared_ptr<Effect::Matrix4> makeLayerMatrix(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x == 0 && y == 0)
        return {};
    // A scene without area shifts by whole pixels of a one-pixel frame
    // rather than dividing by zero.
    const float w = width > 0 ? float(width) : 1.0f;
    const float h = height > 0 ? float(height) : 1.0f;
    // Device coordinates span 2 units across the frame: x 480 of 1920 shifts by 0.5, and y 270 of
    // 1080 by -0.5.
    return std::make_shared<Effect::Matrix4>(translation(2.0f * float(x) / w, -2.0f * float(y) / h, 0.0f));
}

} // namespace Render
