/*
 * Shades an image in a single draw. The item values become a unit direction, a depth per sample
 * and a sample count, which go through the shared constants into the shared buffer before the
 * shader writes a new image of the same size. An empty image, or one that leaves no samples, is
 * handed back untouched.
 */
#include "effect/builtin/BevelFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>

namespace Effect {

static_assert(sizeof(BevelFilter::CommonResource::Constants) == 16);

namespace {

// Angles turn the other way from the image's y axis.
constexpr float NegativeDegreesToRadians = -0.017453292f;

} // namespace

BevelFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_bevel");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

BevelFilter::BevelFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"装飾") {}

ImagePointer BevelFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    // The shape's own half size bounds the samples.
    const int32_t samples = std::min({ShaderFilter::clampedInt(width, context), int32_t(image->width / 2),
                                      int32_t(image->height / 2)});
    // A width of 0 or a side of one pixel (1 / 2 = 0) ends here, which also keeps the depth below
    // from dividing by 0.
    if (samples <= 0)
        return image;
    if (!resource)
        throw System::Exception::message("Effect::BevelFilter::filterVideo", "common resource not created.");
    const float theta = float(ShaderFilter::clampedValue(angle, context)) * NegativeDegreesToRadians;
    auto& c = resource->constants;
    // The depth is split over the samples: height 1 with 4 samples gives 1 * 0.5 / 4 = 0.125 each.
    c = {{std::sin(theta), std::cos(theta)},
         float(ShaderFilter::clampedValue(height, context)) * 0.5f / float(samples),
         samples};
    ShaderFilter::upload(resource->constantBuffer, &c);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    resource->shader.drawTextureWithConstants(*output, *image, resource->constantBuffer);
    return output;
}

} // namespace Effect
