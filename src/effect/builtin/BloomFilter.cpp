/*
 * Adds four blurred copies of an image's bright parts onto the image. filterVideo extracts the
 * bright parts into a separate image, tints them if a colour is set, prepares the output at its
 * final size and then calls addBlurred once per glow with a changing radius. The blurring itself
 * is done by the registered BokashiFilter. The constant buffer of the shader list is shared by the
 * passes, so each setConstants has to come right before the draw that reads it.
 */
#include "effect/builtin/BloomFilter.h"

#include "effect/EffectService.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"
#include "system/Exception.h"

namespace Effect {

namespace {

// The registry's blends: colour added, alpha over ("add"); and colour and
// alpha scaled by the destination's alpha.
constexpr size_t BlendAdd = 12;
constexpr size_t BlendScaleByDestinationAlpha = 15;
// Each of the four glows is this many percent of the previous radius, plus
// "拡散速度".
constexpr int32_t BaseShrink = 50;
constexpr int32_t GlowCount = 4;

struct Resources : Resource::ShaderResource, Resource::ShaderStateResource {
    // Checks both lists, so it has to be called before blendStateList is dereferenced as well.
    Shader::ShaderList& shaders()
    {
        if (!shaderList || !blendStateList)
            throw System::Exception::message("Effect::BloomFilter::filterVideo", "shader list not installed.");
        return *shaderList;
    }
};

BokashiFilter& registeredBlur()
{
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                         "Effect::BokashiFilter");
    return registry->getDefaultEffect<BokashiFilter>();
}

} // namespace

BloomFilter::BloomFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"光効果")
{
    filterObject = 1;
    // The light colour starts unset: the glow keeps the image's colours.
    lightColor.setUnset();
}

// The blur takes over the image it is given, so a caller that still needs its pixels passes a
// clone. The target is drawn onto in place and keeps its size.
void BloomFilter::addBlurred(Media::ResourceBuffer& target, ImagePointer image, int32_t radius, bool keep)
{
    Resources lists;
    Shader::ShaderList& shaders = lists.shaders();
    ImagePointer blurred = registeredBlur().blur(std::move(image), radius,
                                                 0.0f, keep ? BokashiFilter::KeepTransparent : BokashiFilter::Expand);
    const auto& add = (*lists.blendStateList)[BlendAdd].createResource();
    if (blurred->width == target.width && blurred->height == target.height) {
        shaders.pixelShaders[Shader::Copy].drawTexture(target, *blurred, add);
        return;
    }
    // The smaller or larger blur is centred on the target.
    const int32_t offset[2] = {(int32_t(blurred->width) - int32_t(target.width)) / 2,
                               (int32_t(blurred->height) - int32_t(target.height)) / 2};
    // A target 600 wide and a blur 350 wide give (350 - 600) / 2 = -125; a blur wider than the
    // target gives a positive offset.
    shaders.setConstants(offset, sizeof(offset));
    shaders.pixelShaders[Shader::CopyOffset].drawTextureWithConstants(target, *blurred, shaders.constantBuffer, add);
}

ImagePointer BloomFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    Resources lists;
    Shader::ShaderList& shaders = lists.shaders();
    const uint32_t W = image->width, H = image->height;

    // Strength above 100 rises three times as fast.
    auto s = float(ShaderFilter::clampedValue(strength, context) * 0.01);
    // Both branches meet at 1, so there is no jump at 100 percent; a strength of 500 gives 3 * 5 -
    // 2 = 13.
    if (s > 1)
        s = 3 * s - 2;
    const float gain = s * 1.25f;
    ImagePointer bright = ShaderFilter::newImage(W, H);
    const float extract[3] = {float(ShaderFilter::clampedValue(threshold, context) * 0.01), gain, gain};
    shaders.setConstants(extract, sizeof(extract));
    shaders.pixelShaders[Shader::Threshold].drawTextureWithConstants(*bright, *image, shaders.constantBuffer);
    // The fill is weighted by the alpha already in the extracted image, so the colour follows the
    // bright parts and not the whole rectangle.
    if (!lightColor.unset) {
        const auto color = lightColor.getColor(&context);
        shaders.setConstants(color.data(), sizeof(float) * 4);
        shaders.pixelShaders[Shader::FillColor].drawWithConstants(
            *bright, shaders.constantBuffer, (*lists.blendStateList)[BlendScaleByDestinationAlpha].createResource());
    }

    int32_t radius = ShaderFilter::clampedInt(spread, context);
    const bool keep = ShaderFilter::keepsSize(context, fixedSize);
    // The margin is made once, from the first radius. An image 100 wide with radius 250 becomes
    // 600 wide, with the picture starting at 250.
    ImagePointer output = keep ? image->createCropped(W, H, 0, 0)
                               : image->createCropped(W + 2 * uint32_t(radius), H + 2 * uint32_t(radius), radius,
                                                      radius);
    image.reset();
    // The percentage runs from 50 to 110. At 50 a radius of 250 is followed by 125, 62 and 31;
    // above 100 the later glows outgrow the output and addBlurred centres them over it.
    const int32_t shrink = ShaderFilter::clampedInt(spreadSpeed, context) + BaseShrink;
    for (int32_t glow = 0; glow < GlowCount; ++glow) {
        const bool last = glow == GlowCount - 1;
        // The first three glows blur a clone because each starts again from the extracted image;
        // the last one can consume it.
        addBlurred(*output, last ? std::move(bright) : bright->clone(), radius, keep);
        radius = shrink * radius / 100;
    }
    return output;
}

} // namespace Effect
