/*
 * Runs an object's filters over the frame drawn so far and puts the result back, wholly or through
 * a mask. controlVideo filters a buffer made from the frame, works out how the filtered image lies
 * over it, and then takes one of three ways: write everything, write nothing, or mix by mask. The
 * masked way draws into a second copy of the frame and copies that back over the frame's texture.
 * Several early returns leave the frame as it was.
 */
#include "effect/builtin/PartEffect.h"

#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "effect/ViewMatrix.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/FileName.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr const wchar_t* BlurName = L"ぼかし";
// Dual-source mixes: the filtered frame by the mask's weight, or by its
// complement.
constexpr size_t BlendBySecondAlpha = 6, BlendByInverseSecondAlpha = 5;
constexpr size_t SamplerClip = 0;
constexpr size_t BlendNone = 4;

const EffectItemSelect::SharedList* figureList()
{
    // Static, since the caller keeps a pointer to the list when there is no resource service.
    static const EffectItemSelect::SharedList empty;
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->figures.list : &empty;
}

// Borrows the registered blur effect's prototype, which stays owned by its definition. The result
// is null when the registry or the effect is missing or has another type, and callers must check
// for it.
BokashiFilter* registryBlur()
{
    EffectService* registry = EffectService::getInstance();
    const EffectDefine* define = registry ? registry->findEffectIf(BlurName) : nullptr;
    return define ? dynamic_cast<BokashiFilter*>(define->prototype.get()) : nullptr;
}

// std::lround rounds halves away from zero, so 0.5 becomes 1 and -0.5 becomes -1.
int32_t roundAway(double v) { return int32_t(std::lround(v)); }

} // namespace

PartEffect::CommonResource::CommonResource()
{
    ShaderFilter::load(merge, "ps_partial_filter");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

PartEffect::PartEffect()
    : SharedResourceEffectOf(Name, RoleControl, MediaVideo, MediaVideo, L"画面効果"),
      mask(items, L"マスクの種類", figureList(), &fitScene)
{
    positionGroup = &position;
}

void PartEffect::preInputVideo(Render::RenderObjectContext& context) { mask.preloadMask(context); }

// Works on a copy of the view, so the context keeps the real position and centre, which
// controlVideo still reads for its offset.
OutputView PartEffect::getOutputView(Render::RenderObjectContext& context)
{
    OutputView view = context.view;
    view.positionX = view.positionY = view.positionZ = 0;
    view.centerX = view.centerY = view.centerZ = 0;
    return view;
}

bool PartEffect::canAcceptFile(EffectItem*, const std::wstring& path)
{
    auto* input = Plugin::InputService::instance();
    return input && System::FileName::findFilterIndex(input->imageFilter().c_str(), path) > 0;
}

void PartEffect::addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                            int32_t width, int32_t height)
{
    if (hasMask())
        MoveXYAnchorEffect::addAnchors(context, effect, width, height);
}

void PartEffect::controlVideo(Render::RenderObjectContext& context)
{
    // Both references are dropped before the first early return, so they are gone on each path
    // through this method.
    context.view.cameraObject.reset();
    context.view.groupObject.reset();
    if (!context.view.frameSizeSource || !resource)
        return;
    // The section owns the frame; this object task is the only one drawing
    // into it while it runs.
    auto& frame = const_cast<Media::RenderBuffer&>(*context.view.frameSizeSource);
    if (!frame.texture)
        return;
    context.collectFilterObjects(MediaVideo);
    ImagePointer filtered = context.filterVideo(frame.createResourceBuffer(true));
    // An empty filter result keeps the frame instead of erasing it.
    if (ShaderFilter::isEmpty(filtered.get()))
        return;
    Resource::ShaderResource shaders;
    Resource::ShaderStateResource states;
    if (!shaders.shaderList || !states.blendStateList)
        return;

    const float W = float(frame.width), H = float(frame.height);
    const OutputView& own = context.view;
    // The offset is half the size difference, shifted by the view's centre and position. If
    // filters widen a 1920 frame to 1960 and the view adds nothing, it is (1960 - 1920) / 2 = 20
    // pixels.
    const Constants base{
        {roundAway((double(filtered->width) - W) * 0.5 + own.centerX - own.positionX),
         roundAway((double(filtered->height) - H) * 0.5 + own.centerY - own.positionY)},
        {0, 0},
        {0, 0},
        0,
        1};
    // The whole filtered frame, unblended.
    auto drawWhole = [&] {
        shaders.shaderList->setConstants(base.offset, sizeof(base.offset));
        shaders.shaderList->pixelShaders[Shader::CopyOffset].drawTextureWithConstantsToRenderBuffer(
            frame, *filtered, shaders.shaderList->constantBuffer, (*states.blendStateList)[BlendNone].createResource());
    };

    const double radians = ShaderFilter::clampedValue(angle, context) * ViewMatrix::DegreeToRadian;
    const int32_t side = ShaderFilter::clampedInt(size, context);
    const int32_t soft = ShaderFilter::clampedInt(blur, context);
    const double a = ShaderFilter::clampedValue(aspect, context) * 0.01;
    // No mask counts as a mask covering the whole frame, so inverting it leaves nothing to write.
    if (!hasMask()) {
        if (!invert.value)
            drawWhole();
        return;
    }
    // A size of 0 or an aspect of 100 or -100 leaves a mask without area: normally nothing is
    // written, inverted everything is. It also keeps mw and mh above zero for the divisions below.
    if (side <= 0 || a <= -1 || a >= 1) {
        if (invert.value)
            drawWhole();
        return;
    }
    ImagePointer shape = mask.getMaskImage(context, uint32_t(side), uint32_t(side));
    if (ShaderFilter::isEmpty(shape.get()))
        return;
    // Taken before the blur on purpose of scale: the longer side of the sharp shape maps to the
    // size item. With size 100 and a 200 by 100 shape, k is 0.5; if the blur then returns 220 by
    // 120, the mask covers 110 by 60, and the soft edge adds to the size.
    const double k = double(side) / double(std::max(shape->width, shape->height));
    if (soft > 0) {
        // Without a registered blur the shape stays sharp and the mixing goes on.
        if (BokashiFilter* blurrer = registryBlur())
            shape = blurrer->blur(std::move(shape), soft, 0.0f, BokashiFilter::Expand);
        if (ShaderFilter::isEmpty(shape.get()))
            return;
    }
    // The aspect only ever shortens one side: 0.25 cuts the width to 75 percent, -0.25 the height.
    double mw = double(shape->width) * k, mh = double(shape->height) * k;
    if (a > 0)
        mw *= 1 - a;
    else if (a < 0)
        mh *= 1 + a;

    Constants constants = base;
    // The negated mask centre, counted from the frame's corner: width 1920 and X = 100 give -960 -
    // 100 = -1060.
    constants.offsetMask[0] = -W * 0.5f - float(ShaderFilter::clampedValue(x, context));
    constants.offsetMask[1] = -H * 0.5f - float(ShaderFilter::clampedValue(y, context));
    constants.inverseMaskSize[0] = float(1.0 / mw);
    constants.inverseMaskSize[1] = float(1.0 / mh);
    constants.angleS = float(std::sin(radians));
    constants.angleC = float(std::cos(radians));
    ShaderFilter::upload(resource->constantBuffer, &constants);
    ShaderFilter::bindPixelSampler(SamplerClip);
    const size_t blend = invert.value ? BlendByInverseSecondAlpha : BlendBySecondAlpha;
    // Mixed into a copy of the frame, which then takes the frame's place.
    std::unique_ptr<Media::ResourceBuffer> mixed = frame.createResourceBuffer(true);
    // The copy already holds the frame, so pixels with no weight for the filtered image keep what
    // was drawn before. The shape supplies the weight, and inverting swaps it for its complement
    // through the blend state alone.
    resource->merge.drawTwoTexturesWithConstants(*mixed, *filtered, *shape, resource->constantBuffer,
                                                 (*states.blendStateList)[blend].createResource());
    frame.Direct3D->context->copyResource(frame.texture, mixed->texture);
}

} // namespace Effect
