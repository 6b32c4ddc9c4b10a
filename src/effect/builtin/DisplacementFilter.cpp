/*
 * Moves, scales or turns the pixels of an image by amounts read from a second image, the map.
 * filterVideo fetches the map, blurs it if asked, works out how large it lies over the image, then
 * fills and uploads the constants and draws with both textures. The selected method decides which
 * items are visible, what the len constants mean and which of the two shaders runs. A missing or
 * empty map returns the image unchanged.
 */
#include "effect/builtin/DisplacementFilter.h"

#include "effect/SharedLists.h"
#include "edit/UpdateSection.h"
#include "effect/EffectService.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect {

static_assert(sizeof(DisplacementFilter::CommonResource::Constants) == 48);

namespace {

constexpr double Pi = 3.141592653589793;
// A full opaque red texel turns its pixel by half of this per 100 %.
constexpr double TurnPerUnit = -4.0 * Pi;
// The registry's linear sampler with a transparent border.
constexpr size_t SamplerClip = 0;

const EffectItemSelect::SharedList& methodList()
{
    return listOf(System::NameTable::displacement());
}

// A scale gain: shrinking (g > 0) approaches -2, growing is linear.
float scaleGain(double g)
{
    return float(g > 0 ? 2.0 / (g + 1.0) - 2.0 : -2.0 * g);
}

} // namespace

DisplacementFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(moveShader, "ps_displacement_move");
    ShaderFilter::load(rotateShader, "ps_displacement_rotate");
}

DisplacementFilter::DisplacementFilter()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"変形"),
      method(items, L"変形方法", Move, &methodList()),
      map(items, L"マップの種類", ShaderFilter::figureOptions(), &fitScene)
{
    method.notify = 1;
    filterObject = 1;
    positionGroup = &position;
    // Sets the hidden flags for the initial method, since no change event has arrived yet.
    updateItems();
}

void DisplacementFilter::preInputVideo(Render::RenderObjectContext& context)
{
    map.preloadMask(context);
}

bool DisplacementFilter::canAcceptFile(EffectItem*, const std::wstring& path)
{
    auto* input = Plugin::InputService::instance();
    // Only an index above zero counts as a match, and without the input service no file is
    // accepted.
    return input && System::FileName::findFilterIndex(input->imageFilter().c_str(), path) > 0;
}

void DisplacementFilter::updateItems()
{
    moveX.hidden = moveY.hidden = method.value != Move;
    scale.hidden = scaleAspect.hidden = method.value != Scale;
    rotation.hidden = method.value != Rotate;
}

bool DisplacementFilter::notifyEvent(const EffectEvent& event)
{
    if (event.code != EffectEvent::ItemChanged)
        return false;
    // The flags must change before the windows are rebuilt from the items. The edit pointer may be
    // null, in which case only the flags are updated.
    updateItems();
    if (event.edit) {
        event.edit->rebuildSettingWindows();
    }
    return false;
}

ImagePointer DisplacementFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource)
        throw System::Exception::message("Effect::DisplacementFilter::filterVideo", "common resource not created.");
    const int32_t type = method.value;
    const bool fit = fitImage.value != 0;
    const float W = float(image->width), H = float(image->height);
    const double theta = ShaderFilter::clampedValue(angle, context) * Pi / 180.0;
    const int32_t s = ShaderFilter::clampedInt(size, context);
    const double k = ShaderFilter::clampedValue(aspect, context) * 0.01;
    // At an aspect of 100 or -100 per cent one side of the map would shrink to zero and its
    // inverse below would be infinite. A fitted map ignores the aspect, so it is exempt.
    if (s <= 0 || (!fit && (k <= -1.0 || k >= 1.0)))
        return image;
    ImagePointer mapImage = map.getMaskImage(context, uint32_t(s), uint32_t(s));
    if (ShaderFilter::isEmpty(mapImage.get()))
        return image;
    // Taken before the blur so that a map enlarged by blurring also covers more of the image. With
    // size 200 and a 100 pixel wide map the ratio is 2; if blurring widens it to 120, it covers
    // 240 pixels.
    const float ratio = float(s) / float(std::max(mapImage->width, mapImage->height));
    if (const int32_t b = ShaderFilter::clampedInt(blur, context); b > 0) {
        EffectService* registry = EffectService::getInstance();
        if (!registry)
            throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                             "Effect::BokashiFilter");
        mapImage = registry->getDefaultEffect<BokashiFilter>().blur(std::move(mapImage), b, 0.0f,
                                                                     BokashiFilter::Expand);
    }
    float e = W, f = H;
    if (!fit) {
        e = float(mapImage->width) * ratio;
        f = float(mapImage->height) * ratio;
        // The aspect only ever shortens one side: 0.25 leaves 75 % of the width, -0.25 leaves 75 %
        // of the height.
        if (k > 0)
            e *= float(1.0 - k);
        else if (k < 0)
            f *= float(1.0 + k);
    }

    CommonResource& shared = *resource;
    auto& c = shared.constants;
    // Clears what the previous call left, so that rotation, which sets only len[0], does not
    // inherit an old len[1].
    c = {};
    switch (type) {
    case Move:
        c.len[0] = float(2.0 * ShaderFilter::clampedValue(moveX, context));
        c.len[1] = float(2.0 * ShaderFilter::clampedValue(moveY, context));
        break;
    case Scale: {
        const double u = ShaderFilter::clampedValue(scale, context) * 0.01;
        const double v = ShaderFilter::clampedValue(scaleAspect, context) * 0.01;
        // A positive aspect weakens the horizontal gain and a negative one the vertical. Scale 50
        // with aspect 50 gives gains of 0.25 and 0.5, so len becomes -0.4 and about -0.67.
        c.len[0] = scaleGain(v > 0 ? u * (1.0 - v) : u);
        c.len[1] = scaleGain(v < 0 ? u * (1.0 + v) : u);
        break;
    }
    case Rotate:
        // 100 % gives -4 pi, of which a full texel applies half: one whole turn.
        c.len[0] = float(ShaderFilter::clampedValue(rotation, context) * 0.01 * TurnPerUnit);
        break;
    default:
        // An unknown method yields no image, before anything is uploaded.
        return nullptr;
    }
    // Shifts coordinates so that the map's centre is the origin: with a width of 640 and x at 10
    // the offset is -330, which takes pixel position 330 to 0.
    c.offset[0] = -W * 0.5f - float(ShaderFilter::clampedValue(x, context));
    c.offset[1] = -H * 0.5f - float(ShaderFilter::clampedValue(y, context));
    c.inverseMaskSize[0] = 1.0f / e;
    c.inverseMaskSize[1] = 1.0f / f;
    c.angleS = float(std::sin(theta));
    c.angleC = float(std::cos(theta));
    c.type = type;
    ShaderFilter::upload(shared.constantBuffer, &c);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    ShaderFilter::bindPixelSampler(SamplerClip);
    (type == Rotate ? shared.rotateShader : shared.moveShader)
        .drawTwoTexturesWithConstants(*output, *image, *mapImage, shared.constantBuffer);
    return output;
}

} // namespace Effect
