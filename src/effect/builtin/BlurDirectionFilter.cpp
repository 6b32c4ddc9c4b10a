/*
 * Blurs an image along one direction in a single draw. filterVideo reads the items and hands them
 * to directionalBlur, which also accepts values straight from other callers and therefore checks
 * them itself. That method turns range and angle into a vector, derives the output size and sample
 * count from it, and uploads both through the shared constants before drawing.
 */
#include "effect/builtin/BlurDirectionFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>

namespace Effect {

static_assert(sizeof(BlurDirectionFilter::CommonResource::Constants) == 32);

namespace {

constexpr float DegreesToRadians = 0.017453292f;
// The reach callers may ask for: the item's maximum, beyond which the
// sample count (bounded by the image diagonal) would only spread thinner.
constexpr float MaxRange = 1000.0f;

} // namespace

BlurDirectionFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_direction_blur");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

BlurDirectionFilter::BlurDirectionFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"ぼかし")
{
    filterObject = 1;
}

ImagePointer BlurDirectionFilter::directionalBlur(Media::ResourceBuffer& image, float range, float angle, float ratio,
                                                  bool keepSize)
{
    // A range that is NaN or infinite counts as 0 and so yields a copy.
    range = std::isfinite(range) ? std::min(range, MaxRange) : 0.0f;
    if (range <= 0)
        return image.clone();
    if (!resource)
        throw System::Exception::message("Effect::BlurDirectionFilter::directionalBlur", "common resource not created.");
    const float theta = (std::isfinite(angle) ? angle : 0.0f) * DegreesToRadians;
    // Angle 0 gives (0, range) and angle 90 gives (-range, 0).
    const float vx = -std::sin(theta) * range, vy = std::cos(theta) * range;
    const float w = float(image.width), h = float(image.height);
    float outW = w, outH = h;
    // Each side grows by whole pixels: range 20 at 50 degrees gives about (-15.3, 12.9), so the
    // output is 32 wider and 26 higher.
    if (!keepSize) {
        outW += 2 * std::ceil(std::abs(vx));
        outH += 2 * std::ceil(std::abs(vy));
    }
    // About one sample per pixel of reach: range 20 takes 20, range 2 is raised to 5, and range
    // 1000 on a 300 x 400 image stops at the diagonal, 500.
    const int32_t samples = std::max(MinSamples, int32_t(std::ceil(std::min(range, std::hypot(w, h)))));

    CommonResource& shared = *resource;
    // The offset is where the output's corner lies in input pixels: 0 when the size is kept, -16
    // when the width grew by 32.
    shared.constants = {{(w - outW) * 0.5f, (h - outH) * 0.5f},
                        {vx / float(samples), vy / float(samples)},
                        std::isfinite(ratio) ? ratio : 1.0f,
                        samples,
                        {0, 0}};
    ShaderFilter::upload(shared.constantBuffer, &shared.constants);
    ImagePointer output = ShaderFilter::newImage(uint32_t(outW), uint32_t(outH));
    shared.shader.drawTextureWithConstants(*output, image, shared.constantBuffer);
    return output;
}

ImagePointer BlurDirectionFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    return directionalBlur(*image, float(ShaderFilter::clampedValue(range, context)),
                           float(ShaderFilter::clampedValue(angle, context)), 1.0f,
                           ShaderFilter::keepsSize(context, fixedSize));
}

} // namespace Effect
