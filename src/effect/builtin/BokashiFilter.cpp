#include "effect/builtin/BokashiFilter.h"

#include "effect/EffectService.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <cmath>
#include <cstring>

namespace Effect {

namespace {

const char* const pixelNames[BokashiFilter::EdgeModeCount][2] = {
    {"ps_blur_horizontal_0", "ps_blur_vertical_0"},
    {"ps_blur_horizontal_1", "ps_blur_vertical_1"},
    {"ps_blur_horizontal_2", "ps_blur_vertical_2"},
};
const char* const computeNames[BokashiFilter::EdgeModeCount][2] = {
    {"cs_blur_horizontal_0", "cs_blur_vertical_0"},
    {"cs_blur_horizontal_1", "cs_blur_vertical_1"},
    {"cs_blur_horizontal_2", "cs_blur_vertical_2"},
};
const char* const twiceNames[BokashiFilter::EdgeModeCount][2] = {
    {"cs_blur_twice_horizontal_0", "cs_blur_twice_vertical_0"},
    {"cs_blur_twice_horizontal_1", "cs_blur_twice_vertical_1"},
    {"cs_blur_twice_horizontal_2", "cs_blur_twice_vertical_2"},
};

// The light option blurs in an exponential space so that bright areas
// outweigh dark ones; each step of its strength adds this to the base.
constexpr float LightStepPerUnit = 0.15f;
// Transparent black in that space, exp(0 * base + 1) with alpha 0: the grown
// margins read it, so that the way back never takes the logarithm of 0.
constexpr float ExpOfOne = 2.718281828f;
constexpr BokashiFilter::Outside ExpBlack{ExpOfOne, ExpOfOne, ExpOfOne, 0.0f};

// The blur in place of the wipe masks, through the registered prototype.
void blurTransitionMask(Media::ResourceBuffer& mask, float size, float aspect, int32_t edgeMode)
{
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                         "Effect::BokashiFilter");
    BokashiFilter& filter = registry->getDefaultEffect<BokashiFilter>();
    const int32_t mode = edgeMode == BokashiFilter::KeepEdge ? BokashiFilter::KeepEdge : BokashiFilter::KeepTransparent;
    ImagePointer result = filter.blur(mask.clone(), roundToInt(size), aspect, mode);
    // Same size and format: the blurred texture takes the mask's place.
    mask.swapTexture(*result);
}

} // namespace

void BokashiFilter::installTransitionBlur()
{
    if (auto* resources = System::Singleton<Resource::ResourceService>::instance())
        resources->transitions.filters.blur = &blurTransitionMask;
}

BokashiFilter::CommonResource::CommonResource()
{
    for (int32_t mode = 0; mode < EdgeModeCount; ++mode)
        for (int32_t axis = 0; axis < 2; ++axis)
            ShaderFilter::load(pixelShaders[size_t(mode)][size_t(axis)], pixelNames[mode][axis]);
    for (int32_t mode = 0; mode < EdgeModeCount; ++mode)
        for (int32_t axis = 0; axis < 2; ++axis)
            ShaderFilter::load(computeShaders[size_t(mode)][size_t(axis)], computeNames[mode][axis]);
    for (int32_t mode = 0; mode < EdgeModeCount; ++mode)
        for (int32_t axis = 0; axis < 2; ++axis)
            ShaderFilter::load(twiceShaders[size_t(mode)][size_t(axis)], twiceNames[mode][axis]);
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

BokashiFilter::BokashiFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"ぼかし")
{
    filterObject = 1;
}

BokashiFilter::CommonResource& BokashiFilter::requireResource()
{
    if (!resource)
        throw System::Exception::message("Effect::BokashiFilter::blur", "common resource not created.");
    return *resource;
}

ImagePointer BokashiFilter::boxPass(ImagePointer image, int32_t axis, int32_t r, int32_t edgeMode, bool compute,
                                    const Outside& outside)
{
    if (r <= 0)
        return image;
    CommonResource& shared = requireResource();
    const bool grows = edgeMode == Expand;
    int64_t width = image->width, height = image->height;
    if (grows)
        (axis == 0 ? width : height) += 2 * int64_t(r);
    // The constants carry the requested size even where the image is cut
    // to the largest side.
    ImagePointer output = ShaderFilter::newImage(uint32_t(std::min<int64_t>(width, UINT32_MAX)),
                                                 uint32_t(std::min<int64_t>(height, UINT32_MAX)));
    shared.constants = {int32_t(width), int32_t(height), r, 1.0f / float(2 * r + 1), outside, 0, 0.0f, {}};
    ShaderFilter::upload(shared.constantBuffer, &shared.constants);
    const auto mode = size_t(edgeMode);
    if (compute) {
        // One invocation per row of a horizontal pass, per column of a
        // vertical one.
        const uint32_t lines = axis == 0 ? output->height : output->width;
        const uint32_t groups = (lines + ComputeLinesPerGroup - 1) / ComputeLinesPerGroup;
        ShaderFilter::computePass(shared.computeShaders[mode][size_t(axis)], shared.constantBuffer, *image, *output,
                                  groups, 1);
    } else {
        shared.pixelShaders[mode][size_t(axis)].drawTextureWithConstants(*output, *image, shared.constantBuffer);
    }
    return output;
}

ImagePointer BokashiFilter::boxPasses(ImagePointer image, int32_t axis, int32_t r1, int32_t r2, int32_t edgeMode,
                                      bool compute, const Outside& outside)
{
    const bool grows = edgeMode == Expand;
    const int64_t length = axis == 0 ? image->width : image->height;
    // The image between the passes is cut to the largest side where it
    // would grow past it: the two passes then stay two.
    const bool between = grows && length + 2 * int64_t(r1) > int64_t(Media::ResourceBuffer::MaxSide);
    if (!compute || r1 <= 0 || r2 <= 0 || between) {
        image = boxPass(std::move(image), axis, r1, edgeMode, compute, outside);
        return boxPass(std::move(image), axis, r2, edgeMode, compute, outside);
    }
    CommonResource& shared = requireResource();
    int64_t width = image->width, height = image->height;
    if (grows)
        (axis == 0 ? width : height) += 2 * (int64_t(r1) + r2);
    ImagePointer output = ShaderFilter::newImage(uint32_t(std::min<int64_t>(width, UINT32_MAX)),
                                                 uint32_t(std::min<int64_t>(height, UINT32_MAX)));
    shared.constants = {int32_t(width), int32_t(height), r1, 1.0f / float(2 * r1 + 1), outside,
                        r2, 1.0f / float(2 * r2 + 1), {}};
    ShaderFilter::upload(shared.constantBuffer, &shared.constants);
    const uint32_t lines = axis == 0 ? output->height : output->width;
    const uint32_t groups = (lines + ComputeLinesPerGroup - 1) / ComputeLinesPerGroup;
    ShaderFilter::computePass(shared.twiceShaders[size_t(edgeMode)][size_t(axis)], shared.constantBuffer, *image,
                              *output, groups, 1);
    return output;
}

ImagePointer BokashiFilter::blur(ImagePointer image, int32_t size, float aspect, int32_t edgeMode,
                                 const Outside& outside)
{
    if (size <= 0 || !image || image->width == 0 || image->height == 0)
        return image;
    if (edgeMode < 0 || edgeMode >= EdgeModeCount)
        edgeMode = Expand;
    int32_t vertical = size, horizontal = size;
    if (aspect > 0) {
        const float v = (1.0f - aspect) * float(size);
        vertical = v < 1.0f ? 0 : int32_t(v);
    } else if (aspect < 0) {
        const float h = (1.0f + aspect) * float(size);
        horizontal = h < 1.0f ? 0 : int32_t(h);
    }
    // Two box passes of radii a and b make a tent reaching a + b. The
    // passes of one axis commute with those of the other (each reads the
    // outside or the edge alike), so both of an axis run back to back.
    const int32_t v1 = vertical - vertical / 2, v2 = vertical / 2;
    const int32_t h1 = horizontal - horizontal / 2, h2 = horizontal / 2;
    // The running-sum passes read their input as a storage image.
    const bool compute = vertical + horizontal >= ComputeRadius && ShaderFilter::canBindStorage(*image);
    image = boxPasses(std::move(image), 1, v1, v2, edgeMode, compute, outside);
    return boxPasses(std::move(image), 0, h1, h2, edgeMode, compute, outside);
}

ImagePointer BokashiFilter::boxBlur(ImagePointer image, int32_t radius, int32_t edgeMode)
{
    if (radius <= 0 || !image || image->width == 0 || image->height == 0)
        return image;
    if (edgeMode < 0 || edgeMode >= EdgeModeCount)
        edgeMode = Expand;
    const bool compute = radius >= ComputeRadius && ShaderFilter::canBindStorage(*image);
    image = boxPass(std::move(image), 1, radius, edgeMode, compute);
    return boxPass(std::move(image), 0, radius, edgeMode, compute);
}

BokashiFilter::Settings BokashiFilter::settingsAt(Render::RenderObjectContext& context)
{
    return {roundToInt(lightStrength.getValue(context)),
            ShaderFilter::keepsSize(context, fixedSize) ? KeepEdge : Expand, roundToInt(range.getValue(context)),
            float(aspect.getValue(context) * 0.01)};
}

bool BokashiFilter::appendResultKey(Render::RenderObjectContext& context, std::wstring& key)
{
    const Settings settings = settingsAt(context);
    // The ratio by its bits: equal keys mean the very same float.
    uint32_t ratioBits = 0;
    std::memcpy(&ratioBits, &settings.ratio, sizeof ratioBits);
    key += std::wstring(Name) + L' ' + std::to_wstring(settings.light) + L' ' + std::to_wstring(settings.edgeMode) +
           L' ' + std::to_wstring(settings.size) + L' ' + std::to_wstring(ratioBits) + L'\n';
    return true;
}

ImagePointer BokashiFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (!image)
        return image;
    const auto [light, edgeMode, size, ratio] = settingsAt(context);
    if (light <= 0)
        return blur(std::move(image), size, ratio, edgeMode);

    Shader::ShaderList& shaders = *requireResource().shaderList;
    const float base = float(light) * LightStepPerUnit + 1.0f;
    ImagePointer bright = ShaderFilter::newImage(image->width, image->height);
    shaders.setConstants(&base, sizeof(base));
    shaders.pixelShaders[Shader::ExpLight].drawTextureWithConstants(*bright, *image, shaders.constantBuffer);
    image.reset();
    bright = blur(std::move(bright), size, ratio, edgeMode, ExpBlack);
    ImagePointer result = ShaderFilter::newImage(bright->width, bright->height);
    const float inverse = 1.0f / base;
    shaders.setConstants(&inverse, sizeof(inverse));
    shaders.pixelShaders[Shader::LogLight].drawTextureWithConstants(*result, *bright, shaders.constantBuffer);
    return result;
}

} // namespace Effect
