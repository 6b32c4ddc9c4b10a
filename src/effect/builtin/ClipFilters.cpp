#include "effect/builtin/ClipFilters.h"

#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/StateList.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect {

static_assert(sizeof(AngleClipFilter::CommonResource::Constants) == 48);
static_assert(sizeof(LineClipFilter::CommonResource::Constants) == 32);

namespace {

constexpr float DegreesToRadians = 0.017453292f;
// The registry's blend that multiplies colour and alpha of the image by the
// mask's alpha.
constexpr size_t BlendMask = 8;
// Soft edges wider than the largest image cannot show more.
constexpr int32_t MaxBlur = 2000;

float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

template <typename T>
T& registeredPrototype(const char* type)
{
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found", type);
    return registry->getDefaultEffect<T>();
}

void angleClipMask(Media::ResourceBuffer& mask, float start, float range, float centerX, float centerY, float blur,
                   bool centerOnStart)
{
    registeredPrototype<AngleClipFilter>("Effect::AngleClipFilter")
        .clip(mask, start, range, centerX, centerY, roundToInt(blur), centerOnStart);
}

void lineClipMask(Media::ResourceBuffer& mask, float angle, float width, float centerX, float centerY, float blur)
{
    registeredPrototype<LineClipFilter>("Effect::LineClipFilter")
        .clip(mask, angle, roundToInt(width), centerX, centerY, roundToInt(blur));
}

Resource::TransitionFilters* transitionFilters()
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->transitions.filters : nullptr;
}

} // namespace

// ---- "クリッピング"

ClipFilter::ClipFilter() : EffectBase(Name, RoleFilter, MediaVideo, MediaVideo, L"クリッピング")
{
    filterObject = 1;
}

std::shared_ptr<EffectBase> ClipFilter::createInstance() const
{
    return std::make_shared<ClipFilter>();
}

ImagePointer ClipFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    const int32_t t = ShaderFilter::clampedInt(top, context), b = ShaderFilter::clampedInt(bottom, context);
    const int32_t l = ShaderFilter::clampedInt(left, context), r = ShaderFilter::clampedInt(right, context);
    if (t == 0 && b == 0 && l == 0 && r == 0)
        return image;
    const int32_t W = int32_t(image->width), H = int32_t(image->height);
    const int32_t w = W - l - r, h = H - t - b;

    if (ShaderFilter::isFilterObject(context)) {
        // The frame keeps its size; the cut strips show the background.
        std::array<float, 4> color{};
        if (context.scene)
            color = context.scene->background;
        const float fill[4] = {color[0] * color[3], color[1] * color[3], color[2] * color[3], color[3]};
        if (w < 1 || h < 1) {
            image->clear(fill);
            return image;
        }
        image->clearRect(fill, 0, 0, l, H);
        image->clearRect(fill, 0, 0, W, t);
        image->clearRect(fill, W - r, 0, W, H);
        image->clearRect(fill, 0, H - b, W, H);
        return image;
    }

    if (w < 1 || h < 1)
        return nullptr;
    ImagePointer output = ShaderFilter::newImage(uint32_t(w), uint32_t(h));
    output->copyRegion(*image, uint32_t(l), uint32_t(t), uint32_t(w), uint32_t(h));
    if (!moveCenter.value) {
        context.view.centerX -= float(l - r) * 0.5f;
        context.view.centerY -= float(t - b) * 0.5f;
    }
    return output;
}

// ---- "扇クリッピング"

AngleClipFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(narrowShader, "ps_angle_clip_narrow");
    ShaderFilter::load(wideShader, "ps_angle_clip_wide");
}

AngleClipFilter::AngleClipFilter() : MoveXYAnchorEffect(Name, RoleFilter, MediaVideo, MediaVideo, L"クリッピング")
{
    filterObject = 1;
    positionGroup = &center;
}

std::shared_ptr<EffectBase> AngleClipFilter::createInstance() const
{
    return std::make_shared<AngleClipFilter>();
}

void AngleClipFilter::createResource()
{
    resource.reset();
    resource = std::make_shared<CommonResource>();
}

void AngleClipFilter::shareResource(const EffectBase& prototype)
{
    resource = dynamic_cast<const AngleClipFilter&>(prototype).resource;
}

void AngleClipFilter::installTransitionClip()
{
    if (auto* filters = transitionFilters())
        filters->angleClip = &angleClipMask;
}

void AngleClipFilter::clip(Media::ResourceBuffer& image, float start, float range, float centerX, float centerY,
                           int32_t blur, bool centerOnStart)
{
    if (ShaderFilter::isEmpty(&image))
        return;
    start = finiteOr(start, 0.0f);
    range = finiteOr(range, 0.0f);
    if (centerOnStart) {
        if (range < 0)
            start += 180.0f;
        start -= range * 0.5f;
    }
    if (range < 0) {
        start += range;
        range = -range;
    }
    if (range <= 0)
        return;
    if (range >= 360.0f) {
        const float transparent[4] = {0, 0, 0, 0};
        image.clear(transparent);
        return;
    }
    if (!resource)
        throw System::Exception::message("Effect::AngleClipFilter::clip", "common resource not created.");

    CommonResource& shared = *resource;
    auto direction = [](float degrees, float (&out)[2]) {
        const float a = degrees * DegreesToRadians;
        out[0] = -std::sin(a);
        out[1] = std::cos(a);
    };
    auto& c = shared.constants;
    c.offset[0] = -(float(image.width) * 0.5f + finiteOr(centerX, 0.0f));
    c.offset[1] = -(float(image.height) * 0.5f + finiteOr(centerY, 0.0f));
    direction(start, c.directionS);
    direction(start + range + 180.0f, c.directionE);
    direction((2.0f * start + range) * 0.5f - 90.0f, c.directionL);
    const float f = float(std::clamp(blur, 0, MaxBlur) + 1) * 0.5f;
    const float a = std::max(90.0f - std::abs(range - 180.0f), 0.0f) / 45.0f;
    c.range = f;
    c.limit = (a + 0.5f * std::sin(range * 0.5f * DegreesToRadians) + 1.0f) * f;
    ShaderFilter::upload(shared.constantBuffer, &c);
    Media::PixelShader& shader = range < 180.0f ? shared.narrowShader : shared.wideShader;
    shader.drawWithConstants(image, shared.constantBuffer, (*shared.blendStateList)[BlendMask].createResource());
}

ImagePointer AngleClipFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    clip(*image, float(ShaderFilter::clampedValue(startAngle, context)),
         float(ShaderFilter::clampedValue(rangeAngle, context)), float(ShaderFilter::clampedValue(centerX, context)),
         float(ShaderFilter::clampedValue(centerY, context)), ShaderFilter::clampedInt(blur, context),
         centerOnStart.value != 0);
    return image;
}

// ---- "斜めクリッピング"

LineClipFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(sideShader, "ps_line_clip_side");
    ShaderFilter::load(bandShader, "ps_line_clip_band");
}

LineClipFilter::LineClipFilter() : MoveXYAnchorEffect(Name, RoleFilter, MediaVideo, MediaVideo, L"クリッピング")
{
    filterObject = 1;
    positionGroup = &center;
}

std::shared_ptr<EffectBase> LineClipFilter::createInstance() const
{
    return std::make_shared<LineClipFilter>();
}

void LineClipFilter::createResource()
{
    resource.reset();
    resource = std::make_shared<CommonResource>();
}

void LineClipFilter::shareResource(const EffectBase& prototype)
{
    resource = dynamic_cast<const LineClipFilter&>(prototype).resource;
}

void LineClipFilter::installTransitionClip()
{
    if (auto* filters = transitionFilters())
        filters->lineClip = &lineClipMask;
}

void LineClipFilter::clip(Media::ResourceBuffer& image, float angle, int32_t bandWidth, float centerX, float centerY,
                          int32_t blur)
{
    if (ShaderFilter::isEmpty(&image))
        return;
    if (!resource)
        throw System::Exception::message("Effect::LineClipFilter::clip", "common resource not created.");
    CommonResource& shared = *resource;
    const float theta = finiteOr(angle, 0.0f) * DegreesToRadians;
    auto& c = shared.constants;
    c.offset[0] = -(float(image.width) * 0.5f + finiteOr(centerX, 0.0f));
    c.offset[1] = -(float(image.height) * 0.5f + finiteOr(centerY, 0.0f));
    c.direction[0] = std::sin(theta);
    c.direction[1] = -std::cos(theta);
    c.length = float(std::clamp(blur, 0, MaxBlur) + 1);
    c.range = float(bandWidth) * 0.5f;
    ShaderFilter::upload(shared.constantBuffer, &c);
    Media::PixelShader& shader = bandWidth == 0 ? shared.sideShader : shared.bandShader;
    shader.drawWithConstants(image, shared.constantBuffer, (*shared.blendStateList)[BlendMask].createResource());
}

ImagePointer LineClipFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    clip(*image, float(ShaderFilter::clampedValue(angle, context)), ShaderFilter::clampedInt(width, context),
         float(ShaderFilter::clampedValue(centerX, context)), float(ShaderFilter::clampedValue(centerY, context)),
         ShaderFilter::clampedInt(blur, context));
    return image;
}

} // namespace Effect
