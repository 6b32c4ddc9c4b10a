/*
 * Runs two per-pixel colour passes, one correcting tone and chroma and one pulling two channels
 * apart. In both, filterVideo reads the items for the current context, fills the constants kept in
 * the effect's resource, uploads them and draws the input into a new image. Those constants are
 * reused from call to call, so the fill must come before the upload and the upload before the
 * draw. Empty images go back as they came, ahead of the resource check, so they never raise the
 * missing-resource error.
 */
#include "effect/builtin/ColorFilters.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"

#include <cmath>

namespace Effect {

// Direct3D constant buffers are sized in 16-byte steps. Eight 4-byte fields make 32 bytes and
// twelve make 48, so a field added without padding stops the build here.
static_assert(sizeof(ColorFilter::CommonResource::Constants) == 32);
static_assert(sizeof(ColorShiftFilter::CommonResource::Constants) == 48);

namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr double Pi = 3.141592653589793;
// The registry's bilinear sampler with a transparent border.
constexpr size_t SamplerClip = 0;
// Shifts up to this much below a whole pixel do not grow the image.
constexpr float GrowthSlack = 0.001f;
// Three channel pairs, each alpha-scaled (A) or not (B).
constexpr int32_t ShiftPairs = 3;
constexpr int32_t ShiftKinds = 6;

void requireResource(const void* resource, const char* place)
{
    if (!resource)
        throw System::Exception::message(place, "common resource not created.");
}

} // namespace

// ---- "色調補正"

ColorFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_color_correct");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

ColorFilter::ColorFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"色調整")
{
    filterObject = 1;
}

ImagePointer ColorFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    requireResource(resource.get(), "Effect::ColorFilter::filterVideo");
    const auto k = float(ShaderFilter::clampedValue(contrast, context) * 0.01);
    const auto h = float(ShaderFilter::clampedValue(hue, context)) * DegreesToRadians;
    const auto y = float(ShaderFilter::clampedValue(luminance, context) * 0.01);
    const auto c = float(ShaderFilter::clampedValue(chroma, context) * 0.01);
    auto& constants = resource->constants;
    // Contrast is folded into the offset so that mid grey stays put: with brightness 100 and
    // contrast 200 the offset is (1 - 1.5) * 2 + 0.5 = -0.5, and 0.5 * 2 - 0.5 is 0.5 again. The
    // second flag is 0 only when hue, luminance and chroma are all neutral; a hue of 360 is not 0
    // radians and so still sets it.
    constants = {(float(ShaderFilter::clampedValue(brightness, context) * 0.01) - 1.5f) * k + 0.5f,
                 k,
                 h,
                 y,
                 c,
                 saturate.value ? 1 : 0,
                 h == 0 && y == 1 && c == 1 ? 0 : 1,
                 0};
    ShaderFilter::upload(resource->constantBuffer, &constants);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    resource->shader.drawTextureWithConstants(*output, *image, resource->constantBuffer);
    return output;
}

// ---- "色ずれ"

ColorShiftFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_color_shift");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

ColorShiftFilter::ColorShiftFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"光効果")
{
    filterObject = 1;
}

ImagePointer ColorShiftFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    const int32_t type = kind.value;
    // A kind outside 0 to 5 passes the image through, which also keeps the remainder and quotient
    // taken below from going negative.
    if (ShaderFilter::isEmpty(image.get()) || type < 0 || type >= ShiftKinds)
        return image;
    requireResource(resource.get(), "Effect::ColorShiftFilter::filterVideo");
    const auto a = float(ShaderFilter::clampedValue(angle, context) * Pi / 180.0);
    const auto w = float(ShaderFilter::clampedValue(shift, context));
    const float dx = -std::sin(a) * w, dy = std::cos(a) * w;
    float mx = 0, my = 0;
    if (!ShaderFilter::isFilterObject(context)) {
        // At angle 90 the cosine is not quite zero in float, so dy is a tiny fraction; without the
        // slack ceil would turn it into a whole extra row on both sides. A dx of -5 still gives a
        // margin of 5. Filter objects keep their size, so their margins stay 0.
        mx = std::max(0.0f, std::ceil(std::abs(dx) - GrowthSlack));
        my = std::max(0.0f, std::ceil(std::abs(dy) - GrowthSlack));
    }
    const float W = float(image->width), H = float(image->height);
    const float sx = dx / W, sy = dy / H;
    auto& c = resource->constants;
    // Zeroing the three channel offsets clears the last call's values, so the channel outside the
    // chosen pair stays unshifted.
    c = {{1 / W, 1 / H}, {-mx, -my}, {0, 0}, {0, 0}, {0, 0}, float(ShaderFilter::clampedValue(strength, context) * 0.01),
         type / ShiftPairs};
    float(*first)[2] = nullptr;
    float(*second)[2] = nullptr;
    // Kind 4 has remainder 1 and quotient 1: red and blue move, with mode 1.
    switch (type % ShiftPairs) {
    case 0: first = &c.offsetR, second = &c.offsetG; break;
    case 1: first = &c.offsetR, second = &c.offsetB; break;
    default: first = &c.offsetG, second = &c.offsetB; break;
    }
    (*first)[0] = sx, (*first)[1] = sy;
    (*second)[0] = -sx, (*second)[1] = -sy;
    ShaderFilter::upload(resource->constantBuffer, &c);
    ShaderFilter::bindPixelSampler(SamplerClip);
    ImagePointer output = ShaderFilter::newImage(uint32_t(W + 2 * mx), uint32_t(H + 2 * my));
    resource->shader.drawTextureWithConstants(*output, *image, resource->constantBuffer);
    return output;
}

} // namespace Effect
