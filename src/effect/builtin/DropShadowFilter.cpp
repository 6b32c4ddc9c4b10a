/*
 * Tints the image's alpha into a flat silhouette, softens it by the spread and puts the image on
 * top. The passes here go through the shared shader list, whose one constant buffer is refilled
 * before each draw. The shadow then either goes out as an output of its own with the view shifted,
 * or is merged with the image into a larger one, and the view centre is corrected so that the
 * object does not move.
 */
#include "effect/builtin/DropShadowFilter.h"

#include "effect/EffectService.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Exception.h"

#include <cstdint>
#include <cstdlib>

namespace Effect {

namespace {

// The registry's premultiplied "over" blend.
constexpr size_t BlendOver = 0;

} // namespace

DropShadowFilter::DropShadowFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"装飾") {}

ImagePointer DropShadowFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    Resource::ShaderResource shaderList;
    Resource::ShaderStateResource states;
    if (!shaderList.shaderList || !states.blendStateList)
        throw System::Exception::message("Effect::DropShadowFilter::filterVideo", "shader list not installed.");
    Shader::ShaderList& shaders = *shaderList.shaderList;

    // The silhouette in the shadow colour, premultiplied by the density.
    const auto rgb = color.getColor(&context);
    const auto k = float(ShaderFilter::clampedValue(density, context) * 0.01);
    const float shade[4] = {rgb[0] * k, rgb[1] * k, rgb[2] * k, k};
    shaders.setConstants(shade, sizeof(shade));
    ImagePointer shadow = ShaderFilter::newImage(image->width, image->height);
    shaders.pixelShaders[Shader::AlphaColor].drawTextureWithConstants(*shadow, *image, shaders.constantBuffer);
    const int32_t d = ShaderFilter::clampedInt(spread, context);
    // With a spread of 0 the silhouette keeps the image's size, and the sizes and offsets below
    // still hold with d = 0.
    if (d > 0) {
        EffectService* registry = EffectService::getInstance();
        if (!registry)
            throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                             "Effect::BokashiFilter");
        shadow = registry->getDefaultEffect<BokashiFilter>().blur(std::move(shadow), d, 0.0f, BokashiFilter::Expand);
    }
    const int32_t dx = ShaderFilter::clampedInt(x, context), dy = ShaderFilter::clampedInt(y, context);

    if (separate.value) {
        // The shift lasts for this one output and is undone before the image is returned, so the
        // object keeps its own position.
        context.view.positionX += float(dx);
        context.view.positionY += float(dy);
        context.outputVideo(std::move(shadow));
        context.view.positionX -= float(dx);
        context.view.positionY -= float(dy);
        return image;
    }

    // An image 100 wide with spread 10 gives a shadow 120 wide; X = -40 adds 40, so the result is
    // 160 wide.
    ImagePointer composed = ShaderFilter::newImage(uint32_t(std::abs(dx)) + shadow->width,
                                                   uint32_t(std::abs(dy)) + shadow->height);
    const float transparent[4] = {0, 0, 0, 0};
    composed->clear(transparent);
    // An offset is the negated place of the source in the result: a shadow going right or down
    // starts dx or dy in, one going left or up starts at 0.
    int32_t offset[2] = {dx < 0 ? 0 : -dx, dy < 0 ? 0 : -dy};
    shaders.setConstants(offset, sizeof(offset));
    shaders.pixelShaders[Shader::CopyOffset].drawTextureWithConstants(*composed, *shadow, shaders.constantBuffer);
    // The image lies d inside the widened shadow, minus the shift. X = -40 with spread 10 gives 0
    // - 40 - 10 = -50, so the image starts at 50 while the unblurred shadow would start at 10, 40
    // to its left.
    offset[0] += dx - d;
    offset[1] += dy - d;
    shaders.setConstants(offset, sizeof(offset));
    shaders.pixelShaders[Shader::CopyOffset].drawTextureWithConstants(
        *composed, *image, shaders.constantBuffer, (*states.blendStateList)[BlendOver].createResource());
    // In the 160 wide example the image's middle is at 50 + 50 = 100 and the result's at 80, so
    // the centre moves by +20, which is -dx / 2.
    context.view.centerX -= float(dx) * 0.5f;
    context.view.centerY -= float(dy) * 0.5f;
    return composed;
}

} // namespace Effect
