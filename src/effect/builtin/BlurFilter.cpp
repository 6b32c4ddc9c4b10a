/*
 * Blurs an image toward a point in a single draw. filterVideo passes the item values and the
 * context's view centre to radialBlur, which works out how far the streaks reach beyond each edge,
 * picks the sample count from that, and settles the output rectangle. The rectangle's corner goes
 * to the shader as an offset, and the view centre is moved to match any uneven growth.
 */
#include "effect/builtin/BlurFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>

namespace Effect {

static_assert(sizeof(BlurFilter::CommonResource::Constants) == 32);

namespace {

constexpr double MaxSide = Media::ResourceBuffer::MaxSide;

// A bound in input pixels, cut toward zero and kept to a range that the
// later integer sums cannot overflow.
double cut(double value)
{
    return std::trunc(std::clamp(value, -4 * MaxSide, 4 * MaxSide));
}

float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

BlurFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(shader, "ps_radial_blur");
}

BlurFilter::BlurFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"ぼかし")
{
    filterObject = 1;
}

ImagePointer BlurFilter::radialBlur(Media::ResourceBuffer& image, float& centerX, float& centerY, float amount,
                                    float x, float y, bool keepSize)
{
    // Stopping below 100 also keeps the divisor of k above 0; at 99 k is 100.
    amount = std::min(finiteOr(amount, 0.0f), MaxAmount);
    if (amount <= 0)
        return image.clone();
    if (!resource)
        throw System::Exception::message("Effect::BlurFilter::radialBlur", "common resource not created.");
    const double w = image.width, h = image.height;
    const double cx = w * 0.5 + finiteOr(x, 0.0f), cy = h * 0.5 + finiteOr(y, 0.0f);
    // How far the outermost streak reaches, as a multiple of the distance
    // from the centre.
    const double k = 100.0 / (100.0 - amount);
    // With amount 20, k is 1.25: an image 200 wide centred at 100 reaches from trunc(100 - 125 -
    // 0.5) = -25 to trunc(100 + 125 + 0.5) = 225. The min and max against the image's own edges
    // keep it whole when the centre lies outside it.
    double left = std::min(0.0, cut(cx - k * cx - 0.5));
    double top = std::min(0.0, cut(cy - k * cy - 0.5));
    double right = std::max(w, cut(cx - (cx - w) * k + 0.5));
    double bottom = std::max(h, cut(cy - (cy - h) * k + 0.5));

    // One sample per pixel of the longest streak inside the image.
    const double gx = std::max(std::abs(left), std::abs(right - w));
    const double gy = std::max(std::abs(top), std::abs(bottom - h));
    // For that image with a height of 100, gx is 25 and gy is 13, so hypot gives 28 samples.
    const int32_t samples = std::max(MinSamples, int32_t(std::hypot(std::min(gx, w), std::min(gy, h))));

    // The sample count above comes from the uncut bounds, so keeping the size does not lower it.
    if (keepSize) {
        left = top = 0;
        right = w;
        bottom = h;
    } else {
        // Cut on the right and at the bottom to the largest image side.
        right = std::min(right, left + MaxSide);
        bottom = std::min(bottom, top + MaxSide);
        // Equal growth on both sides cancels out. With 30 more on the left and 10 on the right,
        // (10 - 30) / 2 = -10 is subtracted, moving the centre by +10.
        centerX -= float((right - w + left) * 0.5);
        centerY -= float((bottom - h + top) * 0.5);
    }

    CommonResource& shared = *resource;
    shared.constants = {samples, amount * 0.01f / float(samples), {float(cx), float(cy)},
                        {float(left), float(top)}, {0, 0}};
    ShaderFilter::upload(shared.constantBuffer, &shared.constants);
    ImagePointer output = ShaderFilter::newImage(uint32_t(right - left), uint32_t(bottom - top));
    shared.shader.drawTextureWithConstants(*output, image, shared.constantBuffer);
    return output;
}

ImagePointer BlurFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    const bool keep = ShaderFilter::keepsSize(context, fixedSize);
    // The view centre is passed by reference, so radialBlur changes the context itself when the
    // image grows unevenly.
    return radialBlur(*image, context.view.centerX, context.view.centerY,
                      float(ShaderFilter::clampedValue(range, context)), float(ShaderFilter::clampedValue(x, context)),
                      float(ShaderFilter::clampedValue(y, context)), keep);
}

} // namespace Effect
