/*
 * Bends, ripples, shears and resizes images, each filter with a single shader pass. The work is
 * mostly geometry: items become radii, phases and ratios in a constant block, which is uploaded
 * before the draw into a new image whose size the filter chooses. Polar, ripple and raster keep
 * their shaders and constants in their own resource, while resize borrows shaders and the constant
 * buffer from the shader list. Empty input is returned as it is, and resize returns null when
 * nothing would be left to show.
 */
#include "effect/builtin/DeformFilters.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect {

static_assert(sizeof(PolarFilter::CommonResource::Constants) == 32);
static_assert(sizeof(RippleFilter::CommonResource::Constants) == 32);
static_assert(sizeof(RasterFilter::CommonResource::Constants) == 32);

namespace {

constexpr double Pi = 3.141592653589793;
// Samplers of the registry: linear with a transparent border; linear with
// the edge repeated; linear mirrored across and transparent up and down;
// nearest with the edge repeated.
constexpr size_t SamplerClip = 0;
constexpr size_t SamplerClamp = 1;
constexpr size_t SamplerMirrorAcross = 4;
constexpr size_t SamplerNearestClamp = 6;
constexpr double MaxSide = Media::ResourceBuffer::MaxSide;

template <typename Resource>
Resource& require(const std::shared_ptr<Resource>& resource, const char* place)
{
    if (!resource)
        throw System::Exception::message(place, "common resource not created.");
    return *resource;
}

// The upper bound is raised to the lower one when they are reversed, because std::clamp is
// undefined for such a range: limits of 5 and 2 give 5.
int32_t clampedInteger(const EffectItemInteger& item)
{
    return std::clamp(item.value, item.minimum, std::max(item.minimum, item.maximum));
}

} // namespace

// ---- "極座標変換"

PolarFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(shader, "ps_polar");
}

PolarFilter::PolarFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"変形") {}

ImagePointer PolarFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    CommonResource& shared = require(resource, "Effect::PolarFilter::filterVideo");
    const double w = image->width, h = image->height;
    const double e = ShaderFilter::clampedValue(centerWidth, context);
    // The outer radius of the disc is the centre width plus a ring that scales with zoom. A 400 by
    // 228 image at zoom 100 without a centre gives 628 / pi, about 199.9, and so an output side of
    // 400.
    const double R = ShaderFilter::clampedValue(zoom, context) / 100.0 * (w + h) / Pi + e;
    double a = ShaderFilter::clampedValue(angle, context);
    // Whole turns are added until the angle is not negative: -90 becomes 270, and the lowest
    // setting, -3600, takes ten rounds. Angles above 360 are left alone.
    while (a < 0)
        a += 360.0;
    auto& c = shared.constants;
    c.pix = float(a * 2.0 * Pi / 360.0 + 3.5 * Pi);
    // Spreads the twist over the thickness of the ring, R - e: a twist of 1 over 200 pixels is 2
    // pi / 200, about 0.031 radians per pixel. The zoom minimum of 100 keeps the divisor above
    // zero.
    c.pia = float(float(ShaderFilter::clampedValue(twist, context)) * 2.0 * Pi / (R - e));
    // Built from pia, which must be set first. With pia at 0.0314 and a width of 400 it comes to
    // about 5.7; without twist it is 0, and it never exceeds the image width.
    c.pio = float(std::min(std::abs(double(c.pia) * w * 2.0 * std::sqrt(2.0) / (2.0 * Pi)), w));
    // Source pixels per radian, so one full turn covers the width exactly once.
    c.kx = float(w / (2.0 * Pi));
    // Scales the radius so that R corresponds to h + e, that is, the image height beyond the
    // centre width.
    c.ky = float((h + e) / R);
    c.rsize = float(R);
    c.offset = float(e);
    ShaderFilter::upload(shared.constantBuffer, &c);
    // The context is the caller's, so this reset outlives the call.
    context.view.centerX = 0;
    context.view.centerY = 0;
    const auto side = uint32_t(std::min(std::ceil(2.0 * R), MaxSide));
    ImagePointer output = ShaderFilter::newImage(side, side);
    ShaderFilter::bindPixelSampler(SamplerMirrorAcross);
    shared.shader.drawTextureWithConstants(*output, *image, shared.constantBuffer);
    return output;
}

// ---- "波紋"

RippleFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(shader, "ps_ripple");
}

RippleFilter::RippleFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"変形")
{
    filterObject = 1;
    positionGroup = &center;
}

ImagePointer RippleFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    CommonResource& shared = require(resource, "Effect::RippleFilter::filterVideo");
    auto& c = shared.constants;
    // The items are distances from the middle of the image: 0 on a 640 pixel wide image puts the
    // centre at 320.
    c.center[0] = float(image->width) * 0.5f + float(ShaderFilter::clampedValue(centerX, context));
    c.center[1] = float(image->height) * 0.5f + float(ShaderFilter::clampedValue(centerY, context));
    // A width of 30 gives 1/60; the item's minimum of 1 keeps the division finite. The height is
    // halved, and a negative one keeps its sign.
    c.multiply[0] = float(1.0 / (ShaderFilter::clampedValue(width, context) * 2.0));
    c.multiply[1] = float(ShaderFilter::clampedValue(height, context) * 0.5);
    // Distance travelled so far: two seconds at speed 150 make 300.
    c.offset = float(ShaderFilter::elapsedSeconds(context) * ShaderFilter::clampedValue(speed, context));
    // One is added so that an interval of 0 still counts as 1. The next two lines multiply by this
    // result and must follow it: interval 2, count 5 and amplifier -4 give 3, 15 and -12.
    c.interval = clampedInteger(interval) + 1;
    c.rippleNum = c.interval * clampedInteger(count);
    c.amplifier = c.interval * clampedInteger(amplifier);
    ShaderFilter::upload(shared.constantBuffer, &c);
    ShaderFilter::bindPixelSampler(SamplerClip);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    shared.shader.drawTextureWithConstants(*output, *image, shared.constantBuffer);
    return output;
}

// ---- "ラスター"

RasterFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    // The slot is 1 for vertical plus 2 for noise. filterVideo computes that index, so this order
    // must not change.
    ShaderFilter::load(shaders[0], "ps_raster_horizontal");
    ShaderFilter::load(shaders[1], "ps_raster_vertical");
    ShaderFilter::load(shaders[2], "ps_raster_horizontal_random");
    ShaderFilter::load(shaders[3], "ps_raster_vertical_random");
}

RasterFilter::RasterFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"変形")
{
    filterObject = 1;
}

ImagePointer RasterFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    const int32_t amp = ShaderFilter::clampedInt(amplitude, context);
    const int32_t lines = ShaderFilter::clampedInt(range, context);
    // Leaves before the divisions by lines below, and spares a pass that would shift nothing.
    if (amp == 0 || lines == 0)
        return image;
    CommonResource& shared = require(resource, "Effect::RasterFilter::filterVideo");
    const bool isVertical = vertical.value != 0;
    // The random heights come from the registry's smoothed noise; without
    // the registry the plain wave stands in.
    Media::ResourceBuffer* noise = nullptr;
    if (random.value) {
        if (auto* resources = System::Singleton<Resource::ResourceService>::instance())
            noise = resources->smoothNoise.createResource().get();
    }
    const bool keep = ShaderFilter::isFilterObject(context);
    uint32_t outW = image->width, outH = image->height;
    // The axis along which lines slide gets room for the amplitude at both ends: a width of 640
    // with amplitude 100 becomes 840. Filter objects keep their size and pass the amplitude as the
    // offset instead.
    if (!keep)
        (isVertical ? outH : outW) += uint32_t(2 * amp);

    auto& c = shared.constants;
    c = {};
    c.type = noise ? 1 : 0;
    c.offset = keep ? amp : 0;
    c.length = float(amp);
    c.PI2divideRange = float(2.0 * Pi / lines);
    c.divideRange = float(1.0 / lines);
    const double across = isVertical ? image->width : image->height;
    const double C = across;
    // The phase advances by period times one wavelength per second. The added whole number of
    // wavelengths leaves a sine unchanged but exceeds the image's extent: for 480 rows and a
    // wavelength of 100 the start value is 100 * 5 - 240 = 260.
    c.cycle = float(ShaderFilter::elapsedSeconds(context) * (ShaderFilter::clampedValue(period, context) * lines) +
                    lines * (std::floor(C / lines) + 1.0) - C * 0.5);
    ShaderFilter::upload(shared.constantBuffer, &c);
    ImagePointer output = ShaderFilter::newImage(outW, outH);
    const size_t index = (isVertical ? 1 : 0) + (noise ? 2 : 0);
    if (noise)
        shared.shaders[index].drawTwoTexturesWithConstants(*output, *image, *noise, shared.constantBuffer);
    else
        shared.shaders[index].drawTextureWithConstants(*output, *image, shared.constantBuffer);
    return output;
}

// ---- "リサイズ"

ResizeFilter::ResizeFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"変形") {}

ImagePointer ResizeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    const double w = image->width, h = image->height;
    const double f = ShaderFilter::clampedValue(zoom, context) * 0.01;
    const double X = ShaderFilter::clampedValue(x, context), Y = ShaderFilter::clampedValue(y, context);
    double sx, sy;
    // Zoom applies in both forms. In pixel form, X 320 on a 640 pixel wide image gives 0.5 at zoom
    // 100 and 1.0 at zoom 200.
    if (pixels.value) {
        sx = f * float(roundToInt(X)) / w;
        sy = f * float(roundToInt(Y)) / h;
    } else {
        sx = f * X * 0.01;
        sy = f * Y * 0.01;
    }
    if (sx == 1.0 && sy == 1.0)
        return image;
    if (sx <= 0 || sy <= 0)
        return nullptr;
    const double W = std::round(w * sx), H = std::round(h * sy);
    // A positive ratio can still round to nothing: 100 pixels at 0.004 is 0.4, which rounds to 0.
    if (W < 1 || H < 1)
        return nullptr;
    // Checked only here, so unchanged and vanished images need no shader list.
    if (!shaderList || !samplerStateList)
        throw System::Exception::message("Effect::ResizeFilter::filterVideo", "shader list not installed.");
    ImagePointer output = ShaderFilter::newImage(uint32_t(std::min(W, MaxSide)), uint32_t(std::min(H, MaxSide)));
    Shader::ShaderList& shaders = *shaderList;
    if (nearest.value) {
        ShaderFilter::bindPixelSampler(SamplerNearestClamp);
        shaders.pixelShaders[Shader::Stretch].drawTexture(*output, *image);
    } else {
        ShaderFilter::bindPixelSampler(SamplerClamp);
        // Source pixels per output pixel: a ratio of 0.25 gives 4. The nearest branch sends no
        // constants.
        const float inverseRatio[2] = {float(1.0 / sx), float(1.0 / sy)};
        shaders.setConstants(inverseRatio, sizeof(inverseRatio));
        shaders.pixelShaders[Shader::Resize].drawTextureWithConstants(*output, *image, shaders.constantBuffer);
    }
    return output;
}

} // namespace Effect
