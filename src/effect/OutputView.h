#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}
namespace Media {
class RenderBuffer;
class SamplerState;
} // namespace Media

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
    int32_t blendMode = 0;
    // Null selects the drawing's default sampler.
    const Media::SamplerState* sampler = nullptr;
    uint8_t hideBackFaces = 0;
    // 0 standard, 3 facing the camera.
    int32_t orientation = 0;
    // The frame the object is drawn into (its width and height).
    const Media::RenderBuffer* frameSizeSource = nullptr;
    std::shared_ptr<Edit::Object> cameraObject;
    std::shared_ptr<Edit::Object> groupObject;
    std::shared_ptr<Matrix4> extraViewMatrix;
};

} // namespace Effect
