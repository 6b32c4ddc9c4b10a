/*
 * Lights an image in two steps, each a vertical pass and then a horizontal one through a temporary
 * image. The inner light is added into the input image itself; the outer glow is then made from
 * that result on a larger image, and the input is laid over it. The light passes share one
 * constant buffer, so the weight of each is uploaded right before its draw.
 */
#include "effect/builtin/LightFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Exception.h"

#include <algorithm>

namespace Effect {

namespace {

constexpr const char* Place = "Effect::LightFilter::filterVideo";
constexpr double PercentToFactor = 0.01;
// The source added to the target's colour where the target is opaque;
// the target's alpha stays.
constexpr size_t BlendAddInside = 19;
constexpr size_t BlendOver = 0;

} // namespace

LightFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(glowHorizontal, "ps_light_glow_horizontal");
    ShaderFilter::load(glowVertical, "ps_light_glow_vertical");
    ShaderFilter::load(softHorizontal, "ps_light_soft_horizontal");
    ShaderFilter::load(softVertical, "ps_light_soft_vertical");
    ShaderFilter::load(backVertical, "ps_light_back_vertical");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

LightFilter::LightFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"光効果") {}

ImagePointer LightFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()) || !resource)
        return image;
    Resource::ShaderResource shaders;
    Resource::ShaderStateResource states;
    if (!shaders.shaderList || !states.blendStateList)
        throw System::Exception::message(Place, "shader list not available.");

    // A positive ratio dims only the inner light, a negative one only the outer glow. With
    // strength 100, a ratio of 50 gives glow 1 and inner 0.5, while -100 gives glow 0, so the
    // image keeps its size.
    double glow = ShaderFilter::clampedValue(strength, context) * PercentToFactor;
    double inner = glow;
    const int32_t f = ShaderFilter::clampedInt(spread, context);
    const double h = ShaderFilter::clampedValue(ratio, context) * PercentToFactor;
    if (h > 0)
        inner = (1 - h) * glow;
    else if (h < 0)
        glow *= 1 + h;

    Constants constants{};
    const std::array<float, 4> rgb = color.getColor(&context);
    std::copy(rgb.begin(), rgb.begin() + 3, constants.color);
    constants.color[3] = 1;
    constants.range = f;
    // Captures by reference: each call changes only the weight and resends the colour and range
    // set above.
    auto upload = [&](double divive) {
        constants.divive = float(divive);
        ShaderFilter::upload(resource->constantBuffer, &constants);
    };
    const uint32_t w = image->width, ht = image->height;

    if (inner > 0) {
        ImagePointer t = ShaderFilter::newImage(w, ht);
        // One over 2f + 1, so 1/51 for a spread of 25 and still finite at a spread of 0. The
        // strength enters only with the second pass.
        upload(1.0 / (2 * f + 1));
        Media::PixelShader& vertical = backlight.value ? resource->backVertical : resource->softVertical;
        vertical.drawTextureWithConstants(*t, *image, resource->constantBuffer);
        // Without the backlight the inner light is halved.
        if (!backlight.value)
            inner *= 0.5;
        upload(inner / (2 * f + 1));
        // Draws back into the input, which is possible because this pass reads only the temporary.
        // The glow below therefore sees the lit image.
        resource->softHorizontal.drawTextureWithConstants(*image, *t, resource->constantBuffer,
                                                          (*states.blendStateList)[BlendAddInside].createResource());
    }
    if (glow > 0) {
        // Each pass grows one axis by f on both sides: a 100x50 image with f = 25 becomes 100x100,
        // then 150x100.
        const uint32_t m = uint32_t(2 * f);
        ImagePointer o = ShaderFilter::newImage(w, ht + m);
        upload(1.0 / (m + 1));
        resource->glowVertical.drawTextureWithConstants(*o, *image, resource->constantBuffer);
        ImagePointer g = ShaderFilter::newImage(w + m, ht + m);
        upload(glow / (m + 1));
        resource->glowHorizontal.drawTextureWithConstants(*g, *o, resource->constantBuffer);
        // Target pixel (f, f) reads source pixel (0, 0), which centres the input on the grown
        // image.
        const int32_t offset[2] = {-f, -f};
        shaders.shaderList->setConstants(offset, sizeof(offset));
        shaders.shaderList->pixelShaders[Shader::CopyOffset].drawTextureWithConstants(
            *g, *image, shaders.shaderList->constantBuffer, (*states.blendStateList)[BlendOver].createResource());
        return g;
    }
    return image;
}

} // namespace Effect
