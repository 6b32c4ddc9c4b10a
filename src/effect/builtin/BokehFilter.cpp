/*
 * Spreads each pixel under a figure mask: filterVideo takes the colours into the exponential
 * space, bokehBlur sums the neighbours, and a last pass brings the result back. bokehBlur sums
 * texel by texel for small windows and samples a copy made by downscale for wide ones. Shaders and
 * constants sit in the shared CommonResource, which must exist before a non-empty image is
 * filtered, or an exception is thrown.
 */
#include "effect/builtin/BokehFilter.h"

#include "edit/Scene.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <cmath>

namespace Effect {

// Six floats and two integers fill two 16-byte registers; the struct is uploaded as raw bytes, so
// its layout has to match the shaders.
static_assert(sizeof(BokehFilter::CommonResource::Constants) == 32);

namespace {

// The exponential space's base grows by this per unit of "光の強さ".
constexpr float LightStepPerUnit = 0.15f;
// The figure list's "円".
constexpr int32_t CircleIndex = 1;
// The registry's linear samplers: transparent border, and edge repeated.
constexpr size_t SamplerClip = 0;
constexpr size_t SamplerClamp = 1;

const Resource::FigureList* registryFigures()
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->figures : nullptr;
}

const EffectItemSelect::SharedList* figureOptions(const Resource::FigureList* figures)
{
    // Static because its address is returned and has to outlive the call.
    static const EffectItemSelect::SharedList empty;
    return figures ? &figures->list : &empty;
}

} // namespace

BokehFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(directShader, "ps_bokeh_direct");
    ShaderFilter::load(directClampShader, "ps_bokeh_direct_clamp");
    ShaderFilter::load(sampledShader, "ps_bokeh_sampled");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

// The class declares figures before shape, so figures is already set when shape's initialiser
// reads it; swapping the declarations would break that.
BokehFilter::BokehFilter()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"ぼかし"), figures(registryFigures()),
      shape(items, L"形状", CircleIndex, figureOptions(figures))
{
    filterObject = 1;
}

ImagePointer BokehFilter::downscale(ImagePointer image, int32_t t)
{
    return ShaderFilter::reduce(*image, t);
}

ImagePointer BokehFilter::bokehBlur(ImagePointer image, const Edit::Scene* scene, int32_t shapeIndex, int32_t size,
                                    bool keep)
{
    if (size <= 0 || ShaderFilter::isEmpty(image.get()) || !figures)
        return image;
    if (!resource)
        throw System::Exception::message("Effect::BokehFilter::bokehBlur", "common resource not created.");
    CommonResource& shared = *resource;
    const int64_t W = image->width, H = image->height;
    const int64_t E = 2 * int64_t(size) + 1;
    ImagePointer output = keep ? ShaderFilter::newImage(uint32_t(W), uint32_t(H))
                               : ShaderFilter::newImage(uint32_t(W + 2 * size), uint32_t(H + 2 * size));
    const int64_t outW = output->width, outH = output->height;
    const Resource::SceneSize sceneSize = scene ? Resource::SceneSize{scene->width, scene->height}
                                                : Resource::SceneSize{};
    auto& c = shared.constants;
    if (E <= DirectDiameter) {
        auto mask = figures->createFigureMask(shapeIndex, &sceneSize, uint32_t(E), uint32_t(E));
        if (!mask)
            return image;
        // The block is shared and may hold the values of an earlier draw, so both branches clear
        // it first.
        c = {};
        c.sampleNum = int32_t(E);
        // For size 5, E is 11: with keep the offsets are -5.5 and 5.5, and with the output grown
        // by 10 they are -10.5 and 0.5.
        c.offset[0] = float(W - E - outW) * 0.5f;
        c.offset[1] = float(H + E - outH) * 0.5f;
        ShaderFilter::upload(shared.constantBuffer, &c);
        (keep ? shared.directClampShader : shared.directShader)
            .drawTwoTexturesWithConstants(*output, *image, *mask, shared.constantBuffer);
        return output;
    }
    // Wide windows: sum a downscaled copy, n samples across.
    const int64_t t = E / DirectDiameter + 1;
    // t keeps n within DirectDiameter: size 40 gives E = 81, t = 2, n = 41; size 1000 gives E =
    // 2001, t = 26, n = 77.
    const int64_t n = (E + t) / t;
    auto mask = figures->createFigureMask(shapeIndex, &sceneSize, uint32_t(n), uint32_t(n));
    if (!mask)
        return image;
    const float u = float(W - outW) * 0.5f, v = float(H - outH) * 0.5f;
    const float w = float(W), h = float(H), tf = float(t);
    // The mask is made before this line so that a missing one can still return the full-size
    // image. W and H keep the original size, which the constants are based on.
    image = downscale(std::move(image), int32_t(t));
    c = {};
    c.sampleNum = int32_t(n);
    c.clampEdge = keep ? 1 : 0;
    c.ratio[0] = 1.0f / w;
    c.ratio[1] = 1.0f / h;
    c.step[0] = tf / w;
    c.step[1] = tf / h;
    // Centres n samples, t source pixels apart, in texture coordinates: size 40 with keep gives
    // -40 / w here and 42 / h below.
    c.offset[0] = u / w - (tf / w) * float(n - 1) * 0.5f;
    c.offset[1] = (tf / h) * float(n + 1) * 0.5f + v / h;
    ShaderFilter::upload(shared.constantBuffer, &c);
    // The sampler has to agree with clampEdge above.
    ShaderFilter::bindPixelSampler(keep ? SamplerClamp : SamplerClip);
    shared.sampledShader.drawTwoTexturesWithConstants(*output, *image, *mask, shared.constantBuffer);
    return output;
}

ImagePointer BokehFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource)
        throw System::Exception::message("Effect::BokehFilter::filterVideo", "common resource not created.");
    Shader::ShaderList& shaders = *resource->shaderList;
    // The default strength of 32 gives 32 * 0.15 + 1 = 5.8; a strength of 0 gives 1, so the
    // inverse below stays finite.
    const float base = float(ShaderFilter::clampedValue(lightStrength, context)) * LightStepPerUnit + 1.0f;
    ImagePointer bright = ShaderFilter::newImage(image->width, image->height);
    shaders.setConstants(&base, sizeof(base));
    shaders.pixelShaders[Shader::ExpLight].drawTextureWithConstants(*bright, *image, shaders.constantBuffer);
    image.reset();
    const bool keep = ShaderFilter::keepsSize(context, fixedSize);
    bright = bokehBlur(std::move(bright), context.scene, shape.value, ShaderFilter::clampedInt(range, context), keep);
    // Sized from bright, which the blur may have grown.
    ImagePointer result = ShaderFilter::newImage(bright->width, bright->height);
    const float inverse = 1.0f / base;
    shaders.setConstants(&inverse, sizeof(inverse));
    shaders.pixelShaders[Shader::LogLight].drawTextureWithConstants(*result, *bright, shaders.constantBuffer);
    return result;
}

} // namespace Effect
