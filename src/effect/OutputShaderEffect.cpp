/*
 * Draws images and vertex lists into frames and textures, then lights camera scenes. The draws
 * share one pattern: check the shared lists, upload a constant block, set the sampler, blend and
 * rasterizer states, bind the target and shader, draw, and unbind again. They share the object
 * constant buffer and the record of current states in Direct3D, which skips states already set.
 * With a camera, drawObject writes depth, geometry and shadow buffers beside the picture, and
 * drawCameraLighting reads them afterwards, so the objects must be drawn first.
 */
#include "effect/OutputShaderEffect.h"

#include "effect/ViewControlSource.h"
#include "effect/ViewMatrix.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "platform/gpu/Context.h"
#include "render/RenderObjectContext.h"
#include "render/ViewMatrices.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"
#include "system/BlendMode.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Effect {

using namespace ViewMatrix;
using Platform::Gpu::ShaderStage;

namespace {

// Sampler entries: an image on its own quad, a custom vertex list, the
// lighting pass.
constexpr size_t SamplerClip = 0;
constexpr size_t SamplerClamp = 1;
constexpr size_t SamplerLighting = 7;
// Blend entries: premultiplied over, none, the lighting pass.
constexpr size_t BlendOver = 0;
constexpr size_t BlendNone = 4;
constexpr size_t BlendLighting = 11;
// Rasterizer entries.
constexpr size_t RasterDefault = 0;
constexpr size_t RasterHideBackFaces = 1;

// The object shader set's indexes in the shader list.
constexpr size_t ResolvePixelShader = 4;
constexpr size_t LightingPixelShader = 3;
constexpr size_t LightingVertexShader = 6;

// Creates the view on first use and returns a reference to the image's own pointer, so the image
// must outlive the use of the result.
const std::shared_ptr<Platform::Gpu::View>& shaderView(Media::ResourceBuffer& image)
{
    if (!image.shaderResourceView)
        image.createShaderResourceView();
    return image.shaderResourceView;
}

// The same on-demand creation for the view through which pixel shaders write to a buffer.
const std::shared_ptr<Platform::Gpu::View>& accessView(Media::ResourceBuffer& image)
{
    if (!image.unorderedAccessView)
        image.createUnorderedAccessView();
    return image.unorderedAccessView;
}

// Runs before the lists or Direct3D are dereferenced. The public draws and the shared steps each
// call it, since they can be entered separately.
void requireLists(const OutputShaderEffect& self, const char* place)
{
    if (!self.shaderList || !self.samplerStateList || !self.blendStateList || !self.rasterizerStateList ||
        !self.Direct3D)
        throw System::Exception::message(place, "shader list not available.");
}

} // namespace

// Alpha operations count as normal blending when drawing into a frame. drawScriptObject passes the
// mode on without this step, so there they keep their effect.
int32_t OutputShaderEffect::frameBlendMode(int32_t mode)
{
    if (System::isAlphaOperation(mode))
        return int32_t(System::BlendMode::Normal);
    return System::clampBlendMode(mode);
}

// Byte layout: the transposed matrix at 0 to 63, alpha at 64, the blend mode at 68, and zeros
// after that. drawObject fills further fields from byte 80 when there are lights, so a change of
// layout must be made in both places and in the shaders.
OutputShaderEffect::DrawConstants OutputShaderEffect::makeDrawConstants(const Matrix4& matrix, float alpha,
                                                                       int32_t blend)
{
    DrawConstants block{};
    Matrix4 transposed = transpose(matrix);
    std::memcpy(block.data(), transposed.data(), 64);
    std::memcpy(block.data() + 64, &alpha, 4);
    std::memcpy(block.data() + 68, &blend, 4);
    return block;
}

namespace {

// The shader takes one sample below a footprint of 1.05 image pixels on
// both axes, and trunc(footprint / 2 + 1.5) samples per axis otherwise: 2
// from 1 up to 3. The margins keep rounding on the decided side.
constexpr double SingleSampleLimit = 1.05;
constexpr double TwoSampleLow = 1.0;
constexpr double TwoSampleHigh = 3.0;
// Footprints from 1.04 up to 1.06 satisfy neither test below and go to the general shader, which
// decides for itself. A wrong guess there would change the picture; falling back only costs speed.
constexpr double FootprintMargin = 0.01;

// The image pixels one target pixel covers along each image axis (the sums
// the pixel shader takes of its coordinate steps) when `m` maps the image
// with one footprint everywhere; false for perspective or no area.
bool uniformFootprint(const Matrix4& m, int32_t targetWidth, int32_t targetHeight, double& footprintX,
                      double& footprintY)
{
    // A point (x, y, 0, 1) of the image, in its own pixels, reaches the clip
    // space as the row vector times `m`. Only an affine map (no perspective
    // term) has one footprint over the whole image.
    const float w = m[15];
    // Written as a negated comparison so that a NaN in w is refused along with zero.
    if (m[3] != 0.0f || m[7] != 0.0f || !(std::fabs(w) > 0.0f))
        return false;
    // Target pixels per image pixel along x and y.
    const double halfWidth = 0.5 * targetWidth / w, halfHeight = 0.5 * targetHeight / w;
    // A step of one image pixel in x moves (a, c) target pixels, and one in y moves (b, d). Signs,
    // such as that of a flipped y axis, drop out below because only absolute values are used.
    const double a = m[0] * halfWidth, b = m[4] * halfWidth;
    const double c = m[1] * halfHeight, d = m[5] * halfHeight;
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 0.0))
        return false;
    // Inverting the 2x2 map gives image x = (d*X - b*Y) / det and image y = (a*Y - c*X) / det, so
    // each footprint sums the absolute steps for X and Y. At half size, a = d = 0.5 and b = c = 0,
    // so det is 0.25 and both footprints are 2. At full size turned by 45 degrees, all four are
    // about 0.707 in magnitude and both footprints are about 1.41.
    footprintX = (std::fabs(d) + std::fabs(b)) / std::fabs(det);
    footprintY = (std::fabs(c) + std::fabs(a)) / std::fabs(det);
    // A tiny determinant can overflow the division, and such a matrix is refused like one without
    // area.
    return std::isfinite(footprintX) && std::isfinite(footprintY);
}

} // namespace

// True when the shader would surely take one sample per pixel, so the direct shader can give the
// same picture. An image enlarged to double size has footprints of 0.5 and passes; one at half
// size has 2 and does not.
bool OutputShaderEffect::neverShrinks(const Matrix4& m, int32_t targetWidth, int32_t targetHeight)
{
    double x = 0, y = 0;
    if (!uniformFootprint(m, targetWidth, targetHeight, x, y))
        return false;
    const double limit = SingleSampleLimit - FootprintMargin;
    return x < limit && y < limit;
}

// True when the shader would surely take two samples on each axis. Footprints of 1.5 and 1.2 pass;
// 1.5 and 0.8 do not, as trunc(0.8 / 2 + 1.5) is 1.
bool OutputShaderEffect::samplesTwoByTwo(const Matrix4& m, int32_t targetWidth, int32_t targetHeight)
{
    double x = 0, y = 0;
    if (!uniformFootprint(m, targetWidth, targetHeight, x, y))
        return false;
    auto twoSamples = [](double f) {
        return f >= TwoSampleLow + FootprintMargin && f < TwoSampleHigh - FootprintMargin;
    };
    // Without the last condition, 1.02 on both axes would pass, although the shader takes a single
    // sample there.
    return twoSamples(x) && twoSamples(y) && std::max(x, y) >= SingleSampleLimit + FootprintMargin;
}

// ---------------------------------------------------------------- shared steps

void OutputShaderEffect::setSampler(Sampler* sampler, bool customVertexList)
{
    // Without a sampler from the caller, the built-in quad gets the clip entry and a custom vertex
    // list the clamp entry.
    Sampler& entry = sampler ? *sampler : (*samplerStateList)[customVertexList ? SamplerClamp : SamplerClip];
    const auto& state = entry.createResource();
    // The record holds the last state set on slot 0. Code that sets this slot directly must update
    // the record too, or a later call will wrongly skip the change.
    if (Direct3D->currentSampler0 != state.get()) {
        Direct3D->context->setSampler(ShaderStage::Pixel, 0, state);
        Direct3D->currentSampler0 = state.get();
    }
}

// Follows the same rule as setSampler: compare with the recorded state, set it only when
// different, then record it.
void OutputShaderEffect::setBlendState(size_t index)
{
    const auto& state = (*blendStateList)[index].createResource();
    if (Direct3D->currentBlendState != state.get()) {
        Direct3D->context->omSetBlendState(state, nullptr, 0xffffffff);
        Direct3D->currentBlendState = state.get();
    }
}

void OutputShaderEffect::setRasterizerState(size_t index)
{
    const auto& state = (*rasterizerStateList)[index].createResource();
    if (Direct3D->currentRasterizerState != state.get()) {
        Direct3D->context->rsSetState(state);
        Direct3D->currentRasterizerState = state.get();
    }
}

// Always selects premultiplied-over blending, so a caller that needs another blend entry must call
// setBlendState after this, not before.
void OutputShaderEffect::setDrawStates(Sampler* sampler, bool hideBackFaces, bool customVertexList)
{
    requireLists(*this, "Effect::OutputShaderEffect::setDrawStates");
    setSampler(sampler, customVertexList);
    setBlendState(BlendOver);
    setRasterizerState(hideBackFaces ? RasterHideBackFaces : RasterDefault);
}

// All object draws share this one buffer, and its contents stay in place until the next upload.
// drawShadowMap depends on that: it uploads only the light's matrix and reuses the opacity left
// here by drawObject.
void OutputShaderEffect::uploadDrawConstants(const DrawConstants& constants)
{
    requireLists(*this, "Effect::OutputShaderEffect::uploadDrawConstants");
    auto& context = *Direct3D->context;
    context.updateSubresource(shaderList->objectConstantBuffer, constants.data());
    context.setConstantBuffer(ShaderStage::Vertex, 0, shaderList->objectConstantBuffer);
    context.setConstantBuffer(ShaderStage::Pixel, 0, shaderList->objectConstantBuffer);
}

// The order of the views is the order of the shader's output slots. The lit branch of drawObject
// lists the same three first and adds two more.
void OutputShaderEffect::bindRenderTargets(Media::RenderBuffer& target)
{
    std::shared_ptr<Platform::Gpu::View> views[3] = {accessView(target.getCameraDepthBuffer()),
                                                     accessView(target.getWorkBuffer()),
                                                     accessView(target.getCameraDepthBuffer2())};
    Direct3D->setRenderTargetAndUnorderedAccessViews(target, 3, views);
}

// Expects the target and the shaders to be bound already. Afterwards it clears both texture slots,
// including the copy that callers put in slot 1, and the targets, because a resource cannot be
// read as a texture while it is bound for output.
void OutputShaderEffect::drawVertexList(Media::ResourceBuffer* image, Media::VertexList& vertexList)
{
    auto& context = *Direct3D->context;
    if (image)
        context.setShaderResource(ShaderStage::Pixel, 0, shaderView(*image));
    vertexList.draw();
    context.setShaderResource(ShaderStage::Pixel, 0, nullptr);
    context.setShaderResource(ShaderStage::Pixel, 1, nullptr);
    context.omSetRenderTargets(0, nullptr);
}

// ---------------------------------------------------------------- the object draw

void OutputShaderEffect::drawObject(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                    Media::ResourceBuffer* image)
{
    // Draws one object along one of three paths: camera with lights, camera without lights, or
    // flat. The flat path needs no depth or geometry buffers. Lights are ignored without a camera.
    const char* place = "Effect::OutputShaderEffect::drawObject";
    const bool camera = static_cast<bool>(context.view.cameraObject);
    const bool useLights = camera && !target.lights.empty();
    OutputView view = context.getOutputView();
    // The negated test also stops a NaN alpha, and it comes before any device state is touched.
    if (!(view.alpha > 0.0f))
        return;
    // Nothing to draw: no image of its own and no geometry given.
    if (!image && !context.vertexList)
        return;
    requireLists(*this, place);

    Matrix4 world = view.getWorldMatrix();
    // Orientation 3 turns the object towards the camera. The inverse of the look matrix stands
    // left of the world matrix, so with row vectors it acts before the object's own transform.
    // Lowering the fourth component by 1 turns a w of 1 into 0, the form of a direction. If no
    // camera source is found, the world matrix stays as it was.
    if (camera && context.view.orientation != 0) {
        if (context.view.orientation == 3) {
            if (const CameraViewSource* source = findCameraSource(context.view.cameraObject)) {
                Vector4 d = source->getViewDirection();
                Matrix4 facing = lookToMatrix({0, 0, 0, 1}, {d[0], d[1], d[2], d[3] - 1.0f}, {0, 1, 0, 0});
                world = multiply(inverse(facing), world);
            }
        }
        // Set for every orientation other than 0, not just 3, and it stays in the context after
        // the call.
        context.pointAnchor = 1;
    }

    const int32_t blend = frameBlendMode(view.blendMode);
    const bool normalBlend = System::isNormalBlend(blend);
    const Matrix4 projection = multiply(world, view.getCameraMatrix());
    DrawConstants constants = makeDrawConstants(projection, view.alpha, blend);
    if (useLights) {
        // Normals need the transposed inverse of the world matrix, and matrices are transposed for
        // upload. The two transpositions cancel out, so the plain inverse is copied.
        Matrix4 normalWorld = inverse(world);
        std::memcpy(constants.data() + 80, normalWorld.data(), 64);
        std::memcpy(constants.data() + 144, &context.view.gloss, 4);
    }
    uploadDrawConstants(constants);
    setDrawStates(context.view.sampler, context.view.hideBackFaces != 0, static_cast<bool>(context.vertexList));

    auto& device = *Direct3D->context;
    // Kept until the draw is recorded; the context defers its release until
    // the GPU is done with it.
    std::unique_ptr<Media::ResourceBuffer> copy;
    // Any other blend mode needs the colours already in the frame. The frame cannot be a texture
    // and a target in the same draw, so the shader reads a separate buffer made from it, in slot
    // 1.
    if (!normalBlend) {
        copy = target.createResourceBuffer(true);
        device.setShaderResource(ShaderStage::Pixel, 1, shaderView(*copy));
    }

    // Without a vertex list the image is non-null here, because the early return above has dealt
    // with the case where both are missing.
    Media::VertexList* list = context.vertexList.get();
    if (!list)
        list = Media::VertexListQuadPosUvCommon::getCenteredQuad(float(image->width), float(image->height)).get();

    if (useLights) {
        // The last two views receive the geometry data that drawCameraLighting later reads, one
        // for the frame and one for the work buffer.
        std::shared_ptr<Platform::Gpu::View> views[5] = {
            accessView(target.getCameraDepthBuffer()), accessView(target.getWorkBuffer()),
            accessView(target.getCameraDepthBuffer2()), accessView(target.getCameraGeometryBuffer()),
            accessView(target.getCameraGeometryBuffer2())};
        Direct3D->setRenderTargetAndUnorderedAccessViews(target, 5, views);
        list->bindCameraLightShader();
        if (image)
            device.setShaderResource(ShaderStage::Pixel, 0, shaderView(*image));
        list->drawWithNormal();
        device.setShaderResource(ShaderStage::Pixel, 0, nullptr);
        device.setShaderResource(ShaderStage::Pixel, 1, nullptr);
        device.omSetRenderTargets(0, nullptr);
        // Only normally blended objects cast shadows. This runs after the targets are released,
        // while the object constants and the vertex list of this draw are still current.
        if (System::isNormalBlend(view.blendMode)) {
            // The shadow-map list runs parallel to the light list; a list
            // left short gains its empty entries here.
            if (target.shadowBuffers.size() < target.lights.size())
                target.shadowBuffers.resize(target.lights.size());
            // Lights past MaxLights are left out here just as in the lighting pass, and only those
            // of type 2 have a shadow map. Map i belongs to light i.
            const size_t n = std::min(target.lights.size(), MaxLights);
            for (size_t i = 0; i < n; ++i) {
                if (target.lights[i].type == 2)
                    drawShadowMap(target.lights[i], context, target.getShadowBuffer(i), image, *list);
            }
        }
    } else if (camera) {
        bindRenderTargets(target);
        list->bindCameraShader();
        drawVertexList(image, *list);
    } else {
        Direct3D->setRenderTarget(target);

        // The two cheaper shaders are valid only for the built-in quad, since the footprint test
        // assumes a flat image measured in its own pixels. Custom geometry takes the general
        // shader.
        if (!context.vertexList && neverShrinks(projection, target.width, target.height))
            list->bindDirectShader(normalBlend);
        else if (!context.vertexList && samplesTwoByTwo(projection, target.width, target.height))
            list->bindQuadShader(normalBlend);
        else
            list->bindShader();
        drawVertexList(image, *list);
    }
}

// Draws the object as seen from one light into that light's map. The map is written through an
// unordered access view, with no render target bound and blending off.
void OutputShaderEffect::drawShadowMap(const Media::LightRecord& light, Render::RenderObjectContext& context,
                                       Media::ResourceBuffer& shadowMap, Media::ResourceBuffer* image,
                                       Media::VertexList& vertexList)
{
    requireLists(*this, "Effect::OutputShaderEffect::drawShadowMap");
    OutputView view = context.getOutputView();
    Matrix4 matrix = transpose(multiply(view.getWorldMatrix(), Render::getCameraOrthoMatrix(view, light)));
    auto& device = *Direct3D->context;
    // The shadow shaders read the light's matrix from slot 1 beside the
    // object constants (their opacity) in slot 0.
    device.updateSubresource(shaderList->lightProjectionBuffer, matrix.data());
    device.setConstantBuffer(ShaderStage::Vertex, 1, shaderList->lightProjectionBuffer);
    setSampler(context.view.sampler, static_cast<bool>(context.vertexList));
    setBlendState(BlendNone);
    setRasterizerState(RasterDefault);
    vertexList.bindShadowShader();
    if (image)
        device.setShaderResource(ShaderStage::Pixel, 0, shaderView(*image));
    const std::shared_ptr<Platform::Gpu::View> views[1] = {accessView(shadowMap)};
    device.omSetRenderTargetsAndUnorderedAccessViews(0, nullptr, 0, 1, views);
    // With no render target bound, nothing else sets the drawing area, so the viewport must be
    // given the map's full size.
    device.rsSetViewport({0.0f, 0.0f, float(shadowMap.width), float(shadowMap.height), 0.0f, 1.0f});
    vertexList.draw();
    device.setShaderResource(ShaderStage::Pixel, 0, nullptr);
    device.omSetRenderTargets(0, nullptr);
}

// ---------------------------------------------------------------- other draws

void OutputShaderEffect::drawScriptObject(const OutputView& view, Media::ResourceBuffer& target,
                                          Media::ResourceBuffer* image, Media::VertexList* vertexList)
{
    // A script draw goes to a plain texture and uses the view's local and screen matrices, without
    // camera, lights or depth buffers.
    if (!image && !vertexList)
        return;
    requireLists(*this, "Effect::OutputShaderEffect::drawScriptObject");
    Matrix4 matrix = multiply(view.getLocalMatrix(), view.getScreenMatrix(target.width, target.height));
    uploadDrawConstants(makeDrawConstants(matrix, view.alpha, view.blendMode));
    setDrawStates(view.sampler, view.hideBackFaces != 0, vertexList != nullptr);
    std::unique_ptr<Media::ResourceBuffer> copy;
    if (!System::isNormalBlend(view.blendMode)) {
        copy = target.clone();
        Direct3D->context->setShaderResource(ShaderStage::Pixel, 1, shaderView(*copy));
        // An alpha operation must replace the target's pixels with the shader's result, so fixed
        // blending is turned off. This has to follow setDrawStates, which selects the over entry.
        if (System::isAlphaOperation(view.blendMode))
            setBlendState(BlendNone);
    }
    Media::VertexList* list = vertexList;
    if (!list)
        list = Media::VertexListQuadPosUvCommon::getCenteredQuad(float(image->width), float(image->height)).get();
    Direct3D->setRenderTargetResource(target);
    list->bindShader();
    drawVertexList(image, *list);
}

void OutputShaderEffect::drawOffscreen(Render::RenderObjectContext& context, Media::ResourceBuffer& target,
                                       Media::ResourceBuffer* image)
{
    if (!image && !context.vertexList)
        return;
    requireLists(*this, "Effect::OutputShaderEffect::drawOffscreen");
    OutputView view = context.getOutputView();
    // Opacity is fixed at 1 and the blend mode at 0, and back faces are shown, so the object's own
    // settings for these do not affect the offscreen picture.
    uploadDrawConstants(makeDrawConstants(multiply(view.getWorldMatrix(), view.getCameraMatrix()), 1.0f, 0));
    setDrawStates(context.view.sampler, false, static_cast<bool>(context.vertexList));
    Media::VertexList* list = context.vertexList.get();
    if (!list)
        list = Media::VertexListQuadPosUvCommon::getCenteredQuad(float(image->width), float(image->height)).get();
    Direct3D->setRenderTargetResource(target);
    list->bindShader();
    drawVertexList(image, *list);
}

void OutputShaderEffect::drawTransitionImage(const OutputView& view, Media::RenderBuffer& target,
                                             Media::ResourceBuffer* image, bool keepBlending)
{
    // This draw has no custom geometry, so without an image there is nothing to show.
    if (!image)
        return;
    requireLists(*this, "Effect::OutputShaderEffect::drawTransitionImage");
    Matrix4 matrix =
        multiply(view.getLocalMatrix(), view.getScreenMatrix(uint32_t(target.width), uint32_t(target.height)));
    uploadDrawConstants(makeDrawConstants(matrix, view.alpha, 0));
    setDrawStates(view.sampler, false, false);
    // With blending off, the image's pixels replace those of the target wherever the quad covers
    // it, transparent ones included.
    if (!keepBlending)
        setBlendState(BlendNone);
    auto& quad = *Media::VertexListQuadPosUvCommon::getCenteredQuad(float(image->width), float(image->height));
    Direct3D->setRenderTarget(target);
    quad.bindShader();
    drawVertexList(image, quad);
}

void OutputShaderEffect::drawSimple(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                    Media::ResourceBuffer* image)
{
    if (!image)
        return;
    requireLists(*this, "Effect::OutputShaderEffect::drawSimple");
    const OutputView& own = context.view;
    // The offset is the negative of the image's left edge in the target. An image 100 wide in a
    // target of 1920, with centre 0 and position 30, gives -910 - 30 = -940, and its left edge is
    // at 960 + 30 - 50 = 940. Rounding to whole pixels avoids resampling; scale and rotation play
    // no part here.
    const int32_t offsetX = int32_t(std::lroundf((float(image->width) - float(target.width)) * 0.5f +
                                                 (own.centerX - own.positionX)));
    const int32_t offsetY = int32_t(std::lroundf((float(image->height) - float(target.height)) * 0.5f +
                                                 (own.centerY - own.positionY)));
    OutputView view = context.getOutputView();
    const auto& blendState = (*blendStateList)[BlendOver].createResource();
    auto& device = *Direct3D->context;
    if (!System::isNormalBlend(view.blendMode)) {
        auto copy = target.createResourceBuffer(true);
        // The field order is the layout the shader reads. The other branch has no blend field, so
        // its alpha comes first, and the two structures cannot be exchanged.
        const struct {
            int32_t blend;
            float alpha;
            int32_t x, y;
        } constants{view.blendMode, view.alpha, offsetX, offsetY};
        shaderList->setConstants(&constants, sizeof(constants));
        device.setConstantBuffer(ShaderStage::Pixel, 0, shaderList->constantBuffer);
        shaderList->pixelShaders[Shader::BlendModeOffset].drawTwoTexturesToRenderBuffer(target, *image, *copy,
                                                                                        blendState);
    } else {
        const struct {
            float alpha;
            int32_t x, y;
        } constants{view.alpha, offsetX, offsetY};
        shaderList->setConstants(&constants, sizeof(constants));
        shaderList->pixelShaders[Shader::OffsetOpacity].drawTextureWithConstantsToRenderBuffer(
            target, *image, shaderList->constantBuffer, blendState);
    }
}

// ---------------------------------------------------------------- camera passes

void OutputShaderEffect::bindCameraTargets(Media::RenderBuffer& target)
{
    // Besides binding the buffers, this draws one full-screen quad with the resolve shader,
    // blended over the frame, and then releases the targets.
    requireLists(*this, "Effect::OutputShaderEffect::bindCameraTargets");
    bindRenderTargets(target);
    auto& device = *Direct3D->context;
    Media::VertexShader& vertex = shaderList->fullScreenVertexShader;
    Media::PixelShader& pixel = shaderList->objectPixelShaders[ResolvePixelShader];
    Direct3D->bindShaders(vertex, pixel);
    setBlendState(BlendOver);
    setRasterizerState(RasterDefault);
    Direct3D->drawVertexBuffer(shaderList->fullScreenQuad);
    device.omSetRenderTargets(0, nullptr);
}

// Layout: one 64-byte shadow matrix per light from byte 0, the light records from 512, the light
// count at 896 and three colour floats from 900. Eight matrices fill the first 512 bytes exactly,
// so MaxLights cannot exceed eight without moving the later offsets.
std::array<uint8_t, OutputShaderEffect::LightingConstantSize>
OutputShaderEffect::buildLightingConstants(const Media::RenderBuffer& target, const Matrix4& pixelToWorld,
                                           const OutputView& view)
{
    std::array<uint8_t, LightingConstantSize> block{};
    // Flips y between the shadow map's clip space and its texture rows.
    const Matrix4 flip = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const size_t n = std::min(target.lights.size(), MaxLights);
    // Starts at 1, so with no lights the base colour is 0 + 1 = 1 and the scene keeps its full
    // brightness. Two lights with remainders of 0.5 and 0.8 leave 0.4, and an ambient light of 0.2
    // raises that to 0.6.
    float product = 1.0f;
    float ambient[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const Media::LightRecord& light = target.lights[i];
        std::memcpy(block.data() + 512 + i * sizeof(Media::LightRecord), &light, sizeof(Media::LightRecord));
        // The remainder factor sits in the fourth colour word.
        product *= light.color[3];
        if (light.type == 0)
            for (int c = 0; c < 3; ++c)
                ambient[c] += light.color[c];
        if (light.type == 2) {
            // Reading from the left, the product takes a pixel to the world, then to the light's
            // clip space, then flips y. Lights of other types keep a zero matrix.
            Matrix4 m = transpose(multiply(multiply(pixelToWorld, Render::getCameraOrthoMatrix(view, light)), flip));
            std::memcpy(block.data() + i * 64, m.data(), 64);
        }
    }
    const int32_t count = int32_t(n);
    std::memcpy(block.data() + 896, &count, 4);
    for (int c = 0; c < 3; ++c) {
        float value = ambient[c] + product;
        std::memcpy(block.data() + 900 + c * 4, &value, 4);
    }
    return block;
}

void OutputShaderEffect::drawCameraLighting(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                            const std::array<std::array<float, 3>, 4>& corners)
{
    // Lights the finished camera scene in two full-screen passes, using the geometry, depth and
    // shadow buffers that the object draws have filled.
    requireLists(*this, "Effect::OutputShaderEffect::drawCameraLighting");
    auto& device = *Direct3D->context;

    // The quad as a strip: top left, top right, bottom left, bottom right.
    Media::VertexBufferCommon& quad = shaderList->objectQuadNormal;
    const float positions[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    // The corners arrive in order around the rectangle, while a strip needs them in a zigzag. So
    // the third vertex, bottom left, takes corner 3 and the fourth takes corner 2.
    const int order[4] = {0, 1, 3, 2};
    // Ten floats per vertex: the position in the first three, with z left at 0, then the corner
    // vector in the next three, and zeros in the rest. This gives the stride of 40 bytes and the
    // total of 160 used below.
    float vertices[40] = {};
    for (int i = 0; i < 4; ++i) {
        vertices[i * 10] = positions[i][0];
        vertices[i * 10 + 1] = positions[i][1];
        for (int c = 0; c < 3; ++c)
            vertices[i * 10 + 3 + c] = corners[size_t(order[i])][size_t(c)];
    }
    quad.count = 4;
    quad.stride = 40;
    quad.topology = uint32_t(Platform::Gpu::Topology::TriangleStrip);
    quad.vertices.assign(reinterpret_cast<const uint8_t*>(vertices), reinterpret_cast<const uint8_t*>(vertices) + 160);
    quad.update();

    // A zero size is taken as 1 to keep the divisions below finite.
    const float w = float(target.width ? target.width : 1), h = float(target.height ? target.height : 1);
    Matrix4 cameraMatrix = identity();
    if (const CameraViewSource* camera = findCameraSource(context.view.cameraObject))
        cameraMatrix = camera->getCameraMatrix();
    // Maps pixels to clip space and then back through the camera. At a width of 1920, x = 0
    // becomes -1, 960 becomes 0 and 1920 becomes 1; y is negated because rows count downwards.
    // Without a camera source the last step is the identity.
    Matrix4 pixelToWorld =
        multiply(multiply(scaling(2.0f / w, -2.0f / h, 1.0f), translation(-1.0f, 1.0f, 0.0f)), inverse(cameraMatrix));

    auto block = buildLightingConstants(target, pixelToWorld, context.view);
    std::shared_ptr<Platform::Gpu::Buffer> constants;
    Media::ConstantBufferCommon::create(constants, block.data(), LightingConstantSize);
    device.setConstantBuffer(ShaderStage::Pixel, 0, constants);
    const size_t n = std::min(target.lights.size(), MaxLights);
    std::vector<uint32_t> boundMaps;
    // Slots 0 and 1 belong to the geometry and depth textures, so the map of light 3 goes to slot
    // 5. The shadow list may be shorter than the light list or have empty entries, and the slots
    // used are noted for unbinding.
    for (size_t i = 0; i < n && i < target.shadowBuffers.size(); ++i) {
        if (target.shadowBuffers[i]) {
            device.setShaderResource(ShaderStage::Pixel, uint32_t(2 + i), shaderView(*target.shadowBuffers[i]));
            boundMaps.push_back(uint32_t(2 + i));
        }
    }

    setSampler(&(*samplerStateList)[SamplerLighting], false);
    setRasterizerState(RasterDefault);
    setBlendState(BlendLighting);
    Media::VertexShader& vertex = shaderList->objectVertexShaders[LightingVertexShader];
    Media::PixelShader& pixel = shaderList->objectPixelShaders[LightingPixelShader];
    Direct3D->bindShaders(vertex, pixel);

    // Each pass releases its textures and target before the next begins, so no buffer is still
    // bound when it is needed in the other role. The target is given as a callable because the
    // frame and the work buffer are bound by different functions.
    auto pass = [&](auto bindTarget, Media::ResourceBuffer& geometry, Media::ResourceBuffer& depth) {
        bindTarget();
        device.setShaderResource(ShaderStage::Pixel, 0, shaderView(geometry));
        device.setShaderResource(ShaderStage::Pixel, 1, shaderView(depth));
        Direct3D->drawVertexBuffer(quad);
        device.setShaderResource(ShaderStage::Pixel, 1, nullptr);
        device.setShaderResource(ShaderStage::Pixel, 0, nullptr);
        device.omSetRenderTargets(0, nullptr);
    };
    // The frame is lit with the first geometry and depth pair, the work buffer with the second.
    // Swapping the pairs would light each picture with the other's surfaces.
    pass([&] { Direct3D->setRenderTarget(target); }, target.getCameraGeometryBuffer(), target.getCameraDepthBuffer());
    pass([&] { Direct3D->setRenderTargetResource(target.getWorkBuffer()); }, target.getCameraGeometryBuffer2(),
         target.getCameraDepthBuffer2());

    // The maps must leave their texture slots, because drawShadowMap binds them for writing when
    // the next objects are drawn.
    for (uint32_t slot : boundMaps)
        device.setShaderResource(ShaderStage::Pixel, slot, nullptr);
}

} // namespace Effect
