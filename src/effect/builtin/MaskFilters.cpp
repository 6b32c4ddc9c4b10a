/*
 * Cuts images with the alpha of a mask, drawing the mask into the image that was passed in and
 * returning that same image. The first filter gets its mask from a figure, file or scene, may blur
 * it, and hands size, place and angle to a shader through the constants of its common resource.
 * The second asks progress how much of the object shows at this time, has a transition build a
 * mask for that amount, and copies it over the image. Inversion is a choice between two blends in
 * both.
 */
#include "effect/builtin/MaskFilters.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect {

// Eight floats make the 32 bytes: offset, inverse size, sine, cosine and two reserved. The
// constant buffer is created with this same size, so a new field should use up reserved space
// first.
static_assert(sizeof(MaskFilter::CommonResource::Constants) == 32);

namespace {

constexpr double Pi = 3.141592653589793;
// The registry's blends that multiply colour and alpha of the image by the
// mask's alpha, and by one minus it.
constexpr size_t BlendMask = 8;
constexpr size_t BlendInverseMask = 9;
// The registry's linear sampler with a transparent border.
constexpr size_t SamplerClip = 0;

const Resource::TransitionList* registryTransitions()
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->transitions : nullptr;
}

// The fallback list is static because the select item is given a pointer to it, which must stay
// valid after this call. The constructor may pass the transitions member since it is declared
// before kind and so is set first.
const EffectItemSelect::SharedList* transitionOptions(const Resource::TransitionList* transitions)
{
    static const EffectItemSelect::SharedList empty;
    return transitions ? &transitions->list : &empty;
}

BokashiFilter& registeredBlur()
{
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                         "Effect::BokashiFilter");
    return registry->getDefaultEffect<BokashiFilter>();
}

} // namespace

// ---- "マスク"

MaskFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(shader, "ps_mask");
}

// The mask item is declared before fitScene, so it receives the address of a check that is not
// constructed yet. At that point the address can be kept but not read through.
MaskFilter::MaskFilter()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"クリッピング"),
      mask(items, L"マスクの種類", ShaderFilter::figureOptions(), &fitScene)
{
    filterObject = 1;
    positionGroup = &position;
}

void MaskFilter::preInputVideo(Render::RenderObjectContext& context)
{
    mask.preloadMask(context);
}

bool MaskFilter::canAcceptFile(EffectItem*, const std::wstring& path)
{
    auto* input = Plugin::InputService::instance();
    return input && System::FileName::findFilterIndex(input->imageFilter().c_str(), path) > 0;
}

ImagePointer MaskFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource)
        throw System::Exception::message("Effect::MaskFilter::filterVideo", "common resource not created.");
    const float w = float(image->width), h = float(image->height);
    const double theta = ShaderFilter::clampedValue(angle, context) * Pi / 180.0;
    const int32_t side = ShaderFilter::clampedInt(size, context);
    const double a = ShaderFilter::clampedValue(aspect, context) * 0.01;
    const bool fit = fitImage.value != 0, inverted = invert.value != 0;

    // The aspect is a fraction here: 100 gives 1.0, which would shrink a side to zero and make its
    // inverse size infinite. Fitting to the image ignores the aspect, but a size below 1 still
    // counts as no mask.
    if (side < 1 || (!fit && (a <= -1.0 || a >= 1.0))) {
        // The mask covers nothing.
        if (!inverted) {
            const float transparent[4] = {0, 0, 0, 0};
            image->clear(transparent);
        }
        return image;
    }
    ImagePointer maskImage = mask.getMaskImage(context, uint32_t(side), uint32_t(side));
    if (ShaderFilter::isEmpty(maskImage.get()))
        return image;
    // Measured before the blur, so a mask image that changes size there keeps the scale of its
    // figure. A 400 x 200 mask at size 100 gives 0.25 and is placed as 100 x 50; an aspect of 50
    // then halves the width to 50, and -50 would halve the height instead.
    const float k = float(side) / float(std::max(maskImage->width, maskImage->height));
    const int32_t b = ShaderFilter::clampedInt(blur, context);
    if (b > 0)
        maskImage = registeredBlur().blur(std::move(maskImage), b, 0.0f, BokashiFilter::Expand);

    // Fitting stretches the mask over the whole image and replaces only size and aspect; X, Y and
    // the angle still go into the constants below.
    float mw = w, mh = h;
    if (!fit) {
        mw = float(maskImage->width) * k;
        mh = float(maskImage->height) * k;
        if (a > 0)
            mw *= float(1.0 - a);
        else if (a < 0)
            mh *= float(1.0 + a);
    }

    CommonResource& shared = *resource;
    auto& c = shared.constants;
    // The offset runs from the mask's centre to the image's corner: for an image 200 wide and X at
    // 30 it is -100 - 30 = -130.
    c.offset[0] = -0.5f * w - float(ShaderFilter::clampedValue(x, context));
    c.offset[1] = -0.5f * h - float(ShaderFilter::clampedValue(y, context));
    c.inverseMaskSize[0] = 1.0f / mw;
    c.inverseMaskSize[1] = 1.0f / mh;
    c.angleS = float(std::sin(theta));
    c.angleC = float(std::cos(theta));
    ShaderFilter::upload(shared.constantBuffer, &c);
    ShaderFilter::bindPixelSampler(SamplerClip);
    shared.shader.drawTextureWithConstants(*image, *maskImage, shared.constantBuffer,
                                           (*shared.blendStateList)[inverted ? BlendInverseMask : BlendMask]
                                               .createResource());
    return image;
}

// ---- "ワイプ"

WipeFilter::WipeFilter()
    : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"切り替え効果"), transitions(registryTransitions()),
      kind(items, L"ワイプの種類", 0, transitionOptions(transitions))
{
}

// Turns frames into seconds and divides by the wipe's length. At 30 frames a second, 6 frames
// after the start are 0.2 seconds, so a wipe in of 0.5 seconds stands at 0.4. Without an object, a
// scene or a positive frame rate the default of 1 stays and nothing is wiped.
WipeFilter::Progress WipeFilter::progress(const Render::RenderObjectContext& context) const
{
    Progress result;
    if (!context.object || !context.scene || context.scene->videoRate <= 0)
        return result;
    const double tin = ShaderFilter::clampedValue(wipeIn, context);
    const double tout = ShaderFilter::clampedValue(wipeOut, context);
    // Seconds per frame.
    const double r = double(context.scene->videoScale) / double(context.scene->videoRate);
    const double f = context.time, s = context.object->start, e = context.object->end;
    const double elapsed = (f - s - context.frameOffset) * r;
    const double remaining = (e - s) * r - (f - s) * r;
    if (tin > 0 && tin > elapsed) {
        result.value = std::clamp(elapsed / tin, 0.0, 1.0);
        result.invert = invertIn.value != 0;
    }
    if (tout > 0 && tout > remaining) {
        // On an object so short that both wipes overlap, the smaller progress wins, but the
        // inversion is that of the wipe out.
        result.value = std::min(result.value, std::clamp(remaining / tout, 0.0, 1.0));
        result.invert = invertOut.value != 0;
    }
    return result;
}

ImagePointer WipeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    Progress p = progress(context);
    if (p.value >= 1.0)
        return image;
    // Inversion swaps both the amount and the blend: 0.4 asks for a mask at 0.6 and keeps what
    // lies outside it. The test for a finished wipe has to come before this, while 1 still means
    // fully shown.
    if (p.invert)
        p.value = 1.0 - p.value;
    if (!transitions || kind.value < 0 || size_t(kind.value) >= transitions->size())
        return image;
    ImagePointer maskImage = (*transitions)[size_t(kind.value)].createMaskImage(
        image->width, image->height, float(p.value), ShaderFilter::clampedInt(blur, context), keepAspect.value != 0);
    if (ShaderFilter::isEmpty(maskImage.get()))
        return image;
    Resource::ShaderStateResource states;
    Resource::ShaderResource shaders;
    if (!states.blendStateList || !shaders.shaderList)
        throw System::Exception::message("Effect::WipeFilter::filterVideo", "shader list not installed.");
    shaders.shaderList->pixelShaders[Shader::Copy].drawTexture(
        *image, *maskImage, (*states.blendStateList)[p.invert ? BlendInverseMask : BlendMask].createResource());
    return image;
}

} // namespace Effect
