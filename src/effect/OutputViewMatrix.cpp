/*
 * Composes the matrices that take an object's points to clip space. Factors apply from left to
 * right because points are row vectors. Group and camera controls are looked up at call time, so
 * results follow their current state and the record's current fields.
 */
#include "effect/OutputView.h"

#include "effect/ViewControlSource.h"
#include "effect/ViewMatrix.h"
#include "media/RenderBuffer.h"
#include "system/Exception.h"

namespace Effect {

using namespace ViewMatrix;

Matrix4 OutputView::getLocalMatrix() const
{
    Matrix4 m = multiply(translation(-centerX, -centerY, -centerZ), scaling(scaleX, scaleY, scaleZ));
    m = multiply(m, ViewMatrix::rotationZ(rotationZ * DegreeToRadian));
    m = multiply(m, ViewMatrix::rotationY(rotationY * DegreeToRadian));
    m = multiply(m, ViewMatrix::rotationX(rotationX * DegreeToRadian));
    return multiply(m, translation(positionX, positionY, positionZ));
}

Matrix4 OutputView::getScreenMatrix(uint32_t width, uint32_t height) const
{
    // A frame without area maps nothing anywhere sensible; one pixel keeps
    // the matrix finite.
    float w = width ? float(width) : 1.0f;
    float h = height ? float(height) : 1.0f;
    // The input z becomes the divisor and depth is 51.2 / (z + 1024), so nearer points get larger
    // values, 0.05 at z = 0. With w = 1920, x = 960 on that plane ends at 2 * 960 / 1920 = 1, the
    // right edge.
    const Matrix4 projection = {2048.0f / w, 0, 0, 0, 0, -2048.0f / h, 0, 0, 0, 0, 0, 1, 0, 0, 51.2f, 0};
    Matrix4 m = multiply(translation(-positionX, -positionY, 1024.0f), projection);
    return multiply(m, translation(2.0f * positionX / w, -2.0f * positionY / h, 0.0f));
}

Matrix4 OutputView::getWorldMatrix() const
{
    Matrix4 local = getLocalMatrix();
    if (const GroupViewSource* group = findGroupSource(groupObject))
        return multiply(local, group->getGroupMatrix());
    return local;
}

Matrix4 OutputView::getCameraMatrix() const
{
    // A camera's matrix is used alone: neither the extra view matrix nor the frame size is read,
    // so frameSizeSource may be null here.
    if (const CameraViewSource* camera = findCameraSource(cameraObject))
        return camera->getCameraMatrix();
    Matrix4 base;
    if (const GroupViewSource* group = findGroupSource(groupObject)) {
        base = group->getGroupCameraMatrix();
    } else {
        if (!frameSizeSource)
            throw System::Exception::message("Effect::OutputView::getCameraMatrix", "no frame size source.");
        base = getScreenMatrix(uint32_t(frameSizeSource->width), uint32_t(frameSizeSource->height));
    }
    if (extraViewMatrix)
        base = multiply(base, *extraViewMatrix);
    return base;
}

Matrix4 OutputView::getCameraWorldMatrix() const
{
    const GroupViewSource* group = findGroupSource(groupObject);
    if (const CameraViewSource* camera = findCameraSource(cameraObject))
        return group ? multiply(group->getGroupMatrix(), camera->getCameraMatrix()) : camera->getCameraMatrix();
    if (group)
        return multiply(group->getGroupMatrix(), getCameraMatrix());
    // Cancels the view's own depth: in the plain frame, points at positionZ project like the z = 0
    // plane, one unit per pixel.
    return multiply(translation(0.0f, 0.0f, -positionZ), getCameraMatrix());
}

} // namespace Effect
