#pragma once

#include "system/BlendMode.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}
namespace Media {
class RenderBuffer;
template <typename T>
class ComResource;
} // namespace Media
namespace Platform::Gpu {
class SamplerState;
}

namespace Effect {

// A 4x4 matrix applied to row vectors (p' = p * M), rows first.
using Matrix4 = std::array<float, 16>;

// Where and how an object is drawn into its frame. A value record: copies
// share the three shared pointers.
struct OutputView {
    float positionX = 0.0f, positionY = 0.0f, positionZ = 0.0f;
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    float centerX = 0.0f, centerY = 0.0f, centerZ = 0.0f;
    float alpha = 1.0f;
    float gloss = 0.7f;
    // A System::BlendMode number.
    int32_t blendMode = int32_t(System::BlendMode::Normal);
    // An entry of the sampler state list; null selects the drawing's
    // default sampler.
    Media::ComResource<Platform::Gpu::SamplerState>* sampler = nullptr;
    uint8_t hideBackFaces = 0;
    // 0 standard, 3 facing the camera.
    int32_t orientation = 0;
    // The frame the object is drawn into (its width and height).
    const Media::RenderBuffer* frameSizeSource = nullptr;
    std::shared_ptr<Edit::Object> cameraObject;
    std::shared_ptr<Edit::Object> groupObject;
    std::shared_ptr<Matrix4> extraViewMatrix;

    // T(-centre) * S(scale) * Rz * Ry * Rx * T(position).
    Matrix4 getLocalMatrix() const;
    // The perspective of the plain frame: focal distance 1024 pixels, the
    // vanishing point at the view's own position.
    Matrix4 getScreenMatrix(uint32_t width, uint32_t height) const;
    // The local matrix, followed by the group control's group matrix.
    Matrix4 getWorldMatrix() const;
    // The governing camera's matrix, else the group's camera matrix, else
    // the screen matrix of the frame; the extra view matrix follows the
    // latter two.
    Matrix4 getCameraMatrix() const;
    // The camera matrix composed with the group's matrix, with which
    // pixel drags become position changes.
    Matrix4 getCameraWorldMatrix() const;
};

} // namespace Effect
