/*
 * Softens an image's borders without changing its size. filterVideo turns range and aspect into
 * one radius per axis, stores them in the registry's shared constant block, and then either runs a
 * single fade pass or blurs vertically, then horizontally, and combines the result with the
 * source. An empty image comes back as it is; a missing resource throws.
 */
#include "effect/builtin/BorderBlurFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <cstdint>

namespace Effect {

namespace {

// Uploaded as raw bytes, x before y in both arrays.
struct Constants {
    int32_t range[2];
    float divide[2];
};
static_assert(sizeof(Constants) == 16);

} // namespace

BorderBlurFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(fadeShader, "ps_border_fade");
    ShaderFilter::load(combineShader, "ps_border_combine");
    ShaderFilter::load(alphaHorizontalShader, "ps_border_alpha_horizontal");
    ShaderFilter::load(alphaVerticalShader, "ps_border_alpha_vertical");
}

BorderBlurFilter::BorderBlurFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"ぼかし") {}

ImagePointer BorderBlurFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource || !resource->shaderList)
        throw System::Exception::message("Effect::BorderBlurFilter::filterVideo", "common resource not created.");
    const int32_t size = ShaderFilter::clampedInt(range, context);
    const auto a = float(ShaderFilter::clampedValue(aspect, context) * 0.01);
    int32_t rx = size, ry = size;
    // A positive aspect shortens y, a negative one x: size 5 at 50 gives 0.5 * 5 = 2.5, so ry is 2
    // while rx stays 5.
    if (a > 0) {
        const float v = (1.0f - a) * float(size);
        ry = v < 1.0f ? 0 : int32_t(v);
    } else if (a < 0) {
        const float h = (1.0f + a) * float(size);
        rx = h < 1.0f ? 0 : int32_t(h);
    }
    // Each divisor is the tap count 2r + 1, so a radius of 0 divides by 1.
    const Constants constants{{rx, ry}, {1.0f / float(2 * rx + 1), 1.0f / float(2 * ry + 1)}};
    Shader::ShaderList& shaders = *resource->shaderList;
    shaders.setConstants(&constants, sizeof(constants));

    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    if (!alphaBorder.value) {
        resource->fadeShader.drawTextureWithConstants(*output, *image, shaders.constantBuffer);
        return output;
    }
    // output holds the vertical pass for now; the combine pass may overwrite it because it reads
    // just image and blurred.
    resource->alphaVerticalShader.drawTextureWithConstants(*output, *image, shaders.constantBuffer);
    ImagePointer blurred = ShaderFilter::newImage(image->width, image->height);
    resource->alphaHorizontalShader.drawTextureWithConstants(*blurred, *output, shaders.constantBuffer);
    resource->combineShader.drawTwoTextures(*output, *image, *blurred);
    return output;
}

} // namespace Effect
