#pragma once

#include "effect/OutputView.h"
#include "media/Direct3DService.h"
#include "shader/ShaderResource.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
class VertexList;
struct LightRecord;
template <typename T>
class ComResource;
} // namespace Media
namespace Platform::Gpu {
class SamplerState;
}
namespace Render {
class RenderObjectContext;
}

namespace Effect {

// The drawing of an object's image into its frame: the view's matrices,
// opacity and blend mode on the screen, or through a camera into the
// camera's depth and geometry buffers with shadow maps and lighting. A
// mix-in without state: every draw runs on the one drawing thread and sets
// states only where the service's cache shows a change.
class OutputShaderEffect : public Media::Direct3DInstance,
                           public Resource::ShaderStateResource,
                           public Resource::ShaderResource {
public:
    using Sampler = Media::ComResource<Platform::Gpu::SamplerState>;

    // The bytes of the object draw constants, in shader order.
    static constexpr uint32_t DrawConstantSize = 160;
    using DrawConstants = std::array<uint8_t, DrawConstantSize>;
    // The bytes of the lighting constants.
    static constexpr uint32_t LightingConstantSize = 912;
    static constexpr size_t MaxLights = 8;

    // The object's image through the context's output view into the frame.
    // The image may be null only when the context carries its own vertex
    // list.
    void drawObject(Render::RenderObjectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer* image);
    // A script's drawing into a buffer (no group, no camera); modes 20 and
    // above switch hardware blending off.
    void drawScriptObject(const OutputView& view, Media::ResourceBuffer& target, Media::ResourceBuffer* image,
                          Media::VertexList* vertexList);
    // The object's transform into an offscreen buffer, opaque and unblended.
    void drawOffscreen(Render::RenderObjectContext& context, Media::ResourceBuffer& target,
                       Media::ResourceBuffer* image);
    // One image of a transition; without keepBlending it replaces the pixels
    // it covers.
    void drawTransitionImage(const OutputView& view, Media::RenderBuffer& target, Media::ResourceBuffer* image,
                             bool keepBlending);
    // Pastes an already transformed image at whole pixels.
    void drawSimple(Render::RenderObjectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer* image);

    void setDrawStates(Sampler* sampler, bool hideBackFaces, bool customVertexList);
    void uploadDrawConstants(const DrawConstants& constants);
    void bindRenderTargets(Media::RenderBuffer& target);
    void drawVertexList(Media::ResourceBuffer* image, Media::VertexList& vertexList);
    void drawShadowMap(const Media::LightRecord& light, Render::RenderObjectContext& context,
                       Media::ResourceBuffer& shadowMap, Media::ResourceBuffer* image, Media::VertexList& vertexList);

    // The camera control's finishing pass over its drawing.
    void bindCameraTargets(Media::RenderBuffer& target);
    // The camera control's lighting of the geometry buffers; `corners` are
    // the view rays of the image corners, clockwise from the top left.
    void drawCameraLighting(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                            const std::array<std::array<float, 3>, 4>& corners);

    // The blend mode an object drawn into the frame is drawn with: the
    // buffer-only modes 20 and above as 0, the rest within 0..23.
    static int32_t frameBlendMode(int32_t mode);
    // The lighting constants for the target's lights, the pixel-to-world
    // matrix X and the view whose camera the shadow maps look at.
    static std::array<uint8_t, LightingConstantSize> buildLightingConstants(const Media::RenderBuffer& target,
                                                                            const Matrix4& pixelToWorld,
                                                                            const OutputView& view);

    // Whether an image drawn with `matrix` (its points in its own pixels,
    // the viewport `targetWidth` x `targetHeight`) covers at most one image
    // pixel (with a margin under the shader's own limit) with each target
    // pixel everywhere, so one sample per pixel gives the same image.
    static bool neverShrinks(const Matrix4& matrix, int32_t targetWidth, int32_t targetHeight);
    // Whether the shader's footprint average takes a 2 x 2 grid of samples
    // on every pixel of such a draw (each axis's footprint between 1 and 3
    // image pixels, at least one of them past the one-sample limit, with
    // margins), so the grid can be written out.
    static bool samplesTwoByTwo(const Matrix4& matrix, int32_t targetWidth, int32_t targetHeight);

protected:
    // The draw constants of a matrix (points as row vectors), an opacity
    // and a blend mode.
    static DrawConstants makeDrawConstants(const Matrix4& matrix, float alpha, int32_t blend);

private:
    void setSampler(Sampler* sampler, bool customVertexList);
    void setBlendState(size_t index);
    void setRasterizerState(size_t index);
};

} // namespace Effect
