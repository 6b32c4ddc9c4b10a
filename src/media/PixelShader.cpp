/*
 * Runs full-screen pixel shader passes from source views into a GPU image or a frame. Loading a
 * shader reflects its inputs and stores in `draw` a function that picks the matching quad and
 * vertex shader. The public draw methods differ in how they gather views, constants, blend factor
 * and target; they all go through pass(), which binds, draws and unbinds. What is currently bound
 * is remembered in the shared Direct3D service, so code that changes these states elsewhere must
 * keep that record true.
 */
#include "media/PixelShader.h"

#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexShader.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Exception.h"

#include <cstring>
#include <strings.h>

namespace Media {

namespace {

// The full-screen pass: the quad of the shader list with the shared
// states, binding only what the service's cache shows as changed.
void fullScreenPass(PixelShader& pixel, const BlendStatePointer& blend, const float* factor, bool textured)
{
    // The service remembers bound objects as raw pointers and compares addresses, so a state
    // already set costs no context call.
    Direct3DService& d3d = *pixel.Direct3D;
    Platform::Gpu::Context& context = *d3d.context;
    Resource::ShaderResource shaders;
    Resource::ShaderStateResource states;
    // Both lists are checked before anything is bound, so this failure leaves the pipeline as
    // pass() had set it.
    if (!shaders.shaderList || !states.rasterizerStateList || !states.blendStateList)
        throw System::Exception::message("Media::PixelShader::draw", "shader list not available.");
    Shader::ShaderList& list = *shaders.shaderList;

    const auto& raster = (*states.rasterizerStateList)[0].createResource();
    if (d3d.currentRasterizerState != raster.get()) {
        context.rsSetState(raster);
        d3d.currentRasterizerState = raster.get();
    }
    // A null blend state falls back to entry 4 of the shared blend list, so a pass never simply
    // inherits what the previous draw had set.
    const BlendStatePointer& state = blend ? blend : (*states.blendStateList)[4].createResource();
    // The cache holds the state object but not its factor. A pass with a factor therefore sets the
    // state again even when the object is unchanged, or a new factor would be lost.
    if (d3d.currentBlendState != state.get() || factor) {
        context.omSetBlendState(state, factor, 0xffffffff);
        d3d.currentBlendState = state.get();
    }
    // The vertex shader chosen here and the quad drawn at the end must come from the same
    // `textured` choice, because the input layout set with the shader describes that quad's
    // vertices.
    VertexShader& vertex = textured ? list.fullScreenTexcoordVertexShader : list.fullScreenVertexShader;
    if (d3d.currentVertexShader != &vertex) {
        context.vsSetShader(vertex.shader);
        context.iaSetInputLayout(vertex.inputLayout);
        d3d.currentVertexShader = &vertex;
    }
    // The key is the address of the PixelShader object, not of the GPU shader inside it; the
    // destructor relies on this when it clears the entry.
    if (d3d.currentPixelShader != &pixel) {
        context.psSetShader(pixel.shader);
        d3d.currentPixelShader = &pixel;
    }
    d3d.drawVertexBuffer(textured ? list.fullScreenTexcoordQuad : list.fullScreenQuad);
}

} // namespace

// Clears the service's record of the bound shader, since a later PixelShader allocated at the same
// address would otherwise look already bound and its shader would not be set. The comparison with
// Get() comes before the service is dereferenced, so an object that outlives its service leaves it
// alone.
PixelShader::~PixelShader()
{
    draw = nullptr;
    if (Direct3D && Direct3DService::Get() == Direct3D && Direct3D->currentPixelShader == this)
        Direct3D->currentPixelShader = nullptr;
}

// Creates the GPU shader from `size` bytes of bytecode, then derives the pass from the same bytes.
// The old shader is released first, so after a failed creation `shader` is empty and `draw` has
// not been updated.
void PixelShader::loadFromMemory(const void* bytecode, size_t size)
{
    shader.reset();
    Platform::Gpu::Result result =
        Direct3D->device->createShader(Platform::Gpu::ShaderStage::Pixel, bytecode, size, &shader);
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("Direct3D.device->CreatePixelShader",
                                              "Media::PixelShader::loadFromMemory", result,
                                              Platform::Gpu::resultText(result));
    setDrawFunction(bytecode, size);
}

void PixelShader::loadFromSource(const char* sourceName, const char* source, const char* entryPoint)
{
    ShaderBlob blob = compileFromMemory(sourceName, source, entryPoint, "ps_5_0");
    // The blob counts its size in 32-bit words while loadFromMemory() takes bytes: 300 words
    // become 1200 bytes.
    loadFromMemory(blob.data(), blob.size() * 4);
}

// Chooses the pass by reflecting the bytecode's inputs. The lambdas take the shader as a parameter
// instead of capturing `this`, so the stored function holds no pointer to its owner. Other inputs
// match neither branch and leave `draw` as it was; while it is empty, calling it throws
// std::bad_function_call.
void PixelShader::setDrawFunction(const void* bytecode, size_t size)
{
    using Platform::Gpu::FullScreenInputs;
    const FullScreenInputs inputs = Platform::Gpu::fullScreenInputs(*getShaderReflection(bytecode, size));
    if (inputs == FullScreenInputs::Position) {
        draw = [](PixelShader& self, const BlendStatePointer& blend, const float* factor) {
            fullScreenPass(self, blend, factor, false);
        };
    } else if (inputs == FullScreenInputs::PositionTexcoord) {
        draw = [](PixelShader& self, const BlendStatePointer& blend, const float* factor) {
            fullScreenPass(self, blend, factor, true);
        };
    }
}

// The common path of the draw methods. `bindTarget` hides whether the target is a GPU image or a
// frame, and runs only inside this call, which is why callers may capture their arguments by
// reference. Null constants leave buffer slot 0 as it is.
void PixelShader::pass(const std::shared_ptr<Platform::Gpu::View>* sources, uint32_t count,
                       const ConstantBufferPointer* constants, const float* factor, const BlendStatePointer& blend,
                       const std::function<void()>& bindTarget)
{
    Platform::Gpu::Context& context = *Direct3D->context;
    if (constants)
        context.setConstantBuffer(Platform::Gpu::ShaderStage::Pixel, 0, *constants);
    // The target goes in before the sources, so an image that was the previous target is replaced
    // as output before it can be bound as input.
    bindTarget();
    for (uint32_t i = 0; i < count; ++i)
        context.setShaderResource(Platform::Gpu::ShaderStage::Pixel, i, sources[i]);
    draw(*this, blend, factor);
    // Sources and target are unbound again because a texture cannot be input and output at once;
    // the next pass may draw into one of these sources or read this target.
    for (uint32_t i = 0; i < count; ++i)
        context.setShaderResource(Platform::Gpu::ShaderStage::Pixel, i, nullptr);
    context.omSetRenderTargets(0, nullptr);
}

// Creates the source's view on first use and keeps it in the source. Callers copy the returned
// pointer into a local array, which holds the view until the pass ends.
static const std::shared_ptr<Platform::Gpu::View>& sourceView(ResourceBuffer& source)
{
    if (!source.shaderResourceView)
        source.createShaderResourceView();
    return source.shaderResourceView;
}

void PixelShader::drawViews(ResourceBuffer& target, const std::shared_ptr<Platform::Gpu::View>* sources,
                            uint32_t count, const ConstantBufferPointer* constants, const BlendStatePointer& blend)
{
    pass(sources, count, constants, nullptr, blend, [&] { Direct3D->setRenderTargetResource(target); });
}

void PixelShader::drawViewsToRenderBuffer(RenderBuffer& target, const std::shared_ptr<Platform::Gpu::View>* sources,
                                          uint32_t count, const ConstantBufferPointer* constants,
                                          const BlendStatePointer& blend)
{
    pass(sources, count, constants, nullptr, blend, [&] { Direct3D->setRenderTarget(target); });
}

void PixelShader::drawWithConstants(ResourceBuffer& target, const ConstantBufferPointer& constants,
                                    const BlendStatePointer& blend)
{
    pass(nullptr, 0, &constants, nullptr, blend, [&] { Direct3D->setRenderTargetResource(target); });
}

void PixelShader::drawTextureWithConstants(ResourceBuffer& target, ResourceBuffer& source,
                                           const ConstantBufferPointer& constants, const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[1] = {sourceView(source)};
    pass(views, 1, &constants, nullptr, blend, [&] { Direct3D->setRenderTargetResource(target); });
}

void PixelShader::drawTextureWithConstantsToRenderBuffer(RenderBuffer& target, ResourceBuffer& source,
                                                         const ConstantBufferPointer& constants,
                                                         const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[1] = {sourceView(source)};
    pass(views, 1, &constants, nullptr, blend, [&] { Direct3D->setRenderTarget(target); });
}

// The one method here that supplies a blend factor; the four floats are read during the call and
// need not live longer.
void PixelShader::drawTextureBlendFactorToRenderBuffer(RenderBuffer& target, ResourceBuffer& source,
                                                       const float factor[4], const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[1] = {sourceView(source)};
    pass(views, 1, nullptr, factor, blend, [&] { Direct3D->setRenderTarget(target); });
}

void PixelShader::drawTexture(ResourceBuffer& target, ResourceBuffer& source, const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[1] = {sourceView(source)};
    pass(views, 1, nullptr, nullptr, blend, [&] { Direct3D->setRenderTargetResource(target); });
}

// Passes no blend state, so the fallback entry of fullScreenPass() applies.
void PixelShader::drawTextureToRenderBuffer(RenderBuffer& target, ResourceBuffer& source)
{
    std::shared_ptr<Platform::Gpu::View> views[1] = {sourceView(source)};
    pass(views, 1, nullptr, nullptr, nullptr, [&] { Direct3D->setRenderTarget(target); });
}

// The order of the arguments is the slot order: `first` is read at slot 0 and `second` at slot 1.
void PixelShader::drawTwoTextures(ResourceBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                  const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[2] = {sourceView(first), sourceView(second)};
    pass(views, 2, nullptr, nullptr, blend, [&] { Direct3D->setRenderTargetResource(target); });
}

void PixelShader::drawTwoTexturesWithConstants(ResourceBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                               const ConstantBufferPointer& constants, const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[2] = {sourceView(first), sourceView(second)};
    pass(views, 2, &constants, nullptr, blend, [&] { Direct3D->setRenderTargetResource(target); });
}

void PixelShader::drawTwoTexturesToRenderBuffer(RenderBuffer& target, ResourceBuffer& first, ResourceBuffer& second,
                                                const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[2] = {sourceView(first), sourceView(second)};
    pass(views, 2, nullptr, nullptr, blend, [&] { Direct3D->setRenderTarget(target); });
}

// Takes a finished view and creates none, so the caller must have made it, as a frame does with
// createShaderResourceView().
void PixelShader::drawViewToRenderBuffer(RenderBuffer& target, const std::shared_ptr<Platform::Gpu::View>& view,
                                         const BlendStatePointer& blend)
{
    std::shared_ptr<Platform::Gpu::View> views[1] = {view};
    pass(views, 1, nullptr, nullptr, blend, [&] { Direct3D->setRenderTarget(target); });
}

// The source frame must be single-sampled, since RenderBuffer gives only such textures the
// shader-resource binding that the view needs.
void PixelShader::drawRenderBufferToResource(ResourceBuffer& target, RenderBuffer& source)
{
    std::shared_ptr<Platform::Gpu::View> views[1] = {source.createShaderResourceView()};
    pass(views, 1, nullptr, nullptr, nullptr, [&] { Direct3D->setRenderTargetResource(target); });
}

} // namespace Media
