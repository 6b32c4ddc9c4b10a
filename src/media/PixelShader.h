#pragma once

#include "media/ShaderCompile.h"
#include "platform/gpu/Objects.h"

#include <functional>
#include <memory>

namespace Media {

class RenderBuffer;
class ResourceBuffer;

using BlendStatePointer = std::shared_ptr<Platform::Gpu::BlendState>;
using ConstantBufferPointer = std::shared_ptr<Platform::Gpu::Buffer>;

// A pixel shader with the full-screen pass its input signature allows:
// position only, or position and texture coordinate. Shaders with other
// inputs have no pass; their owners draw them with their own geometry.
class PixelShader : public ShaderBase, public ShaderCompile {
public:
    using DrawFunction = std::function<void(PixelShader&, const BlendStatePointer&, const float*)>;

    ~PixelShader() override;

    void loadFromMemory(const void* bytecode, size_t size);
    void loadFromSource(const char* sourceName, const char* source, const char* entryPoint);
    void setDrawFunction(const void* bytecode, size_t size);

    // The passes: target, sources in slot order, constants, blend factor,
    // blend state (null: no blending).
    void drawWithConstants(ResourceBuffer& target, const ConstantBufferPointer& constants,
                           const BlendStatePointer& blend = nullptr);
    void drawTextureWithConstants(ResourceBuffer& target, ResourceBuffer& source,
                                  const ConstantBufferPointer& constants, const BlendStatePointer& blend = nullptr);
    void drawTextureWithConstantsToRenderBuffer(RenderBuffer& target, ResourceBuffer& source,
                                                const ConstantBufferPointer& constants,
                                                const BlendStatePointer& blend = nullptr);
    void drawTextureBlendFactorToRenderBuffer(RenderBuffer& target, ResourceBuffer& source, const float factor[4],
                                              const BlendStatePointer& blend = nullptr);
    void drawTexture(ResourceBuffer& target, ResourceBuffer& source, const BlendStatePointer& blend = nullptr);
    void drawTextureToRenderBuffer(RenderBuffer& target, ResourceBuffer& source);
    void drawTwoTextures(ResourceBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                         const BlendStatePointer& blend = nullptr);
    void drawTwoTexturesWithConstants(ResourceBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                      const ConstantBufferPointer& constants, const BlendStatePointer& blend = nullptr);
    void drawTwoTexturesToRenderBuffer(RenderBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                       const BlendStatePointer& blend = nullptr);
    void drawViewToRenderBuffer(RenderBuffer& target, const std::shared_ptr<Platform::Gpu::View>& view,
                                const BlendStatePointer& blend = nullptr);
    void drawRenderBufferToResource(ResourceBuffer& target, RenderBuffer& source);
    // A pass over any number of source views, bound at slots 0, 1, ... in
    // order, into a GPU image or a frame; `constants` may be null.
    void drawViews(ResourceBuffer& target, const std::shared_ptr<Platform::Gpu::View>* sources, uint32_t count,
                   const ConstantBufferPointer* constants, const BlendStatePointer& blend);
    void drawViewsToRenderBuffer(RenderBuffer& target, const std::shared_ptr<Platform::Gpu::View>* sources,
                                 uint32_t count, const ConstantBufferPointer* constants, const BlendStatePointer& blend);

    std::shared_ptr<Platform::Gpu::Shader> shader;
    DrawFunction draw;

private:
    void pass(const std::shared_ptr<Platform::Gpu::View>* sources, uint32_t count,
              const ConstantBufferPointer* constants, const float* factor, const BlendStatePointer& blend,
              const std::function<void()>& bindTarget);
};

} // namespace Media
