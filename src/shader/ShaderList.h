#pragma once

#include "media/ComputeShader.h"
#include "media/PixelShader.h"
#include "media/VertexBufferCommon.h"
#include "media/VertexShader.h"

#include <cstdint>
#include <memory>

namespace Shader {

// Indexes of the main pixel shaders.
enum MainPixelShader : uint32_t {
    YuvToRgb = 0,
    RgbToYuv = 1,
    Copy = 2,
    FillColor = 3,
    FillOne = 4,
    CopyOffset = 5,
    CopyOffsetClamp = 6,
    CopyTwo = 7,
    AlphaColor = 8,
    Opacity = 9,
    OffsetOpacity = 10,
    Stretch = 11,
    Premultiply = 12,
    Unpremultiply = 13,
    Opaque = 14,
    ClampToAlpha = 15,
    Saturate = 16,
    BoxHorizontal = 17,
    BoxVertical = 18,
    Resize = 19,
    Threshold = 20,
    ExpLight = 21,
    LogLight = 22,
    TransitionMask = 23,
    BlendMode = 24,
    BlendModeOffset = 25,
    Yuy2ToRgb = 26,
    MainPixelShaderCount = 27,
};

// The built-in shaders, compiled at build time, with the full-screen
// geometry and the shared constant buffers.
class ShaderList {
public:
    ShaderList();

    Media::PixelShader pixelShaders[MainPixelShaderCount];
    // The YUY2 read-back's pass: RGB-to-YUV conversion with two pixels
    // packed into each texel of a half-width 8-bit RGBA target, so that
    // the read-back is a plain copy of rows.
    Media::PixelShader rgbToYuy2;

    Media::VertexShader fullScreenVertexShader;         // POSITION -> SV_Position
    Media::VertexShader fullScreenTexcoordVertexShader; // and TEXCOORD
    Media::VertexBufferCommon fullScreenQuad;           // 4 x 12 bytes
    Media::VertexBufferCommon fullScreenTexcoordQuad;   // 4 x 28 bytes

    // Up to four values of a pass: written into the copy, then uploaded.
    std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    uint8_t constants[16] = {};

    // The ten object shaders in their pairs, then the direct-sample texture
    // shader (ObjectTextureDirect) for draws that never shrink the image and
    // the 2 x 2 grid one (ObjectTextureQuad) for draws that shrink every
    // axis to between a third and about a whole, then those two for draws
    // in the normal blend mode alone.
    static constexpr int ObjectTextureDirect = 10;
    static constexpr int ObjectTextureQuad = 11;
    static constexpr int ObjectTextureDirectNormal = 12;
    static constexpr int ObjectTextureQuadNormal = 13;
    static constexpr int ObjectPixelShaderCount = 14;
    Media::PixelShader objectPixelShaders[ObjectPixelShaderCount];
    Media::VertexShader objectVertexShaders[9];
    Media::VertexBufferCommon objectQuad{4, 28, 5};
    Media::VertexBufferCommon objectQuadNormal{4, 40, 5};
    std::shared_ptr<Platform::Gpu::Buffer> objectConstantBuffer;   // 160 bytes
    std::shared_ptr<Platform::Gpu::Buffer> lightProjectionBuffer;  // 64 bytes

    Media::ComputeShader computeShaders[3];

    // Writes up to 16 bytes into the shared buffer's copy and uploads it.
    void setConstants(const void* data, uint32_t size);
};

} // namespace Shader
