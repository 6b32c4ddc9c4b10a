/*
 * Three filters that derive light from the object's image and combine the two. The glow extracts
 * bright parts, tints them, spreads them as streaks or blurs onto a cleared canvas and finally
 * adds the object; the flash does the same around a radial blur, and the diffusion mixes a blurred
 * copy over the object. Blurs are borrowed from effects held by the registry. Many passes write
 * their parameters into one shared constant block, so setting the constants and drawing must stay
 * together, with no other pass in between.
 */
#include "effect/builtin/LightFilters.h"

#include "effect/EffectService.h"
#include "effect/builtin/BlurFilter.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>

namespace Effect {

// The block is filled by position in drawStreak: two offsets, two step components, ratio, sample
// count and two padding values, eight 4-byte fields in all. Direct3D wants constant buffer sizes
// in multiples of 16 bytes.
static_assert(sizeof(GlowFilter::CommonResource::Constants) == 32);

namespace {

constexpr float DegreesToRadians = 0.017453292f;
// The registry's blends by their equations (premultiplied; S the pass, D
// the target): S + D (1 - S.a); colour added with alpha over; colour added
// with alpha under; D scaled by S.a; S scaled by D.a.
constexpr size_t BlendOver = 0;
constexpr size_t BlendLightAdd = 12;
constexpr size_t BlendFrontAdd = 13;
constexpr size_t BlendScale = 8;
constexpr size_t BlendTint = 15;
// Streaks shorter than this many pixels still take MinStreakSamples.
constexpr int32_t ShortStreak = 6;
constexpr int32_t MinStreakSamples = 5;
// The light of the streak shapes per unit of "強さ" (and four times that
// for the soft glow).
constexpr float StreakGain = 32.0f;
constexpr float SoftGlowFactor = 4.0f;

// The registry's shader list, blend states and shared constant block.
struct Lists : Resource::ShaderResource, Resource::ShaderStateResource {
    // Throws unless both lists exist, so the accessors below can dereference them without a check.
    explicit Lists(const char* place)
    {
        if (!shaderList || !blendStateList)
            throw System::Exception::message(place, "shader list not installed.");
    }
    Shader::ShaderList& shaders() { return *shaderList; }
    const std::shared_ptr<Platform::Gpu::BlendState>& blend(size_t index)
    {
        return (*blendStateList)[index].createResource();
    }
};

template <typename T>
T& registeredPrototype(const char* type)
{
    // Returns a reference to the registry's own effect, not a copy; callers pass their settings as
    // arguments and leave its items alone. The type name serves only the error message.
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found", type);
    return registry->getDefaultEffect<T>();
}

// Copies `source` onto `target` with `offset` added to each target pixel's
// position in the source.
void drawOffset(Lists& lists, Media::ResourceBuffer& target, Media::ResourceBuffer& source, int32_t offsetX,
                int32_t offsetY, size_t blend)
{
    // A negative offset moves the source right and down: -50 makes target pixel 50 read source
    // pixel 0.
    const int32_t offset[2] = {offsetX, offsetY};
    Shader::ShaderList& shaders = lists.shaders();
    shaders.setConstants(offset, sizeof(offset));
    shaders.pixelShaders[Shader::CopyOffset].drawTextureWithConstants(target, source, shaders.constantBuffer,
                                                                      lists.blend(blend));
}

// Gives the light the colour of a set colour item, keeping its alpha.
void tint(Lists& lists, Media::ResourceBuffer& light, const EffectItemColor& color,
          const Render::RenderObjectContext& context)
{
    if (color.unset)
        return;
    const auto rgba = color.getColor(&context);
    Shader::ShaderList& shaders = lists.shaders();
    shaders.setConstants(rgba.data(), sizeof(float) * 4);
    // Fills the whole light with one colour; the blend scales it by the alpha already there, so
    // the light's shape survives while its own colours are replaced.
    shaders.pixelShaders[Shader::FillColor].drawWithConstants(light, shaders.constantBuffer, lists.blend(BlendTint));
}

// Clearing is needed because the light is accumulated with additive blends, which would otherwise
// add to whatever the new image held.
ImagePointer clearedImage(uint32_t width, uint32_t height)
{
    ImagePointer image = ShaderFilter::newImage(width, height);
    const float transparent[4] = {0, 0, 0, 0};
    image->clear(transparent);
    return image;
}

} // namespace

// ---- "グロー"

GlowFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(streakShader, "ps_glow_streak");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

// The light colour starts unset, which makes tint do nothing and leaves the light in the object's
// own colours.
GlowFilter::GlowFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"光効果")
{
    filterObject = 1;
    lightColor.setUnset();
}

void GlowFilter::drawStreak(Media::ResourceBuffer& target, Media::ResourceBuffer& light, float length, float ratio,
                            float angleDegrees)
{
    // Written as a negation so that a NaN length is rejected too. Callers rely on the early return
    // when a ratio of 0 makes an arm's length 0.
    if (!(length > 0))
        return;
    // Checked here rather than in filterVideo, since the soft shape never uses the streak shader.
    if (!resource)
        throw System::Exception::message("Effect::GlowFilter::drawStreak", "common resource not created.");
    const float lw = float(light.width), lh = float(light.height);
    // The count is capped by the light's diagonal, while the step is stretched to keep count times
    // step equal to the length. A 30x40 light has a diagonal of 50, so a length of 200 takes 50
    // samples 4 pixels apart; a length of 3 takes 5 samples 0.6 apart.
    const auto n = int32_t(std::ceil(std::min(std::hypot(lw, lh), length)));
    const int32_t samples = n < ShortStreak ? MinStreakSamples : n;
    const float a = angleDegrees * DegreesToRadians;
    auto& c = resource->constants;
    // The first pair centres the light on the target: 100 wide on 200 gives -50. At angle 0 the
    // step points along positive y.
    c = {{(lw - float(target.width)) * 0.5f, (lh - float(target.height)) * 0.5f},
         {-std::sin(a) * length / float(samples), std::cos(a) * length / float(samples)},
         ratio,
         samples,
         {0, 0}};
    ShaderFilter::upload(resource->constantBuffer, &c);
    Lists lists("Effect::GlowFilter::drawStreak");
    resource->streakShader.drawTextureWithConstants(target, light, resource->constantBuffer,
                                                    lists.blend(BlendLightAdd));
}

void GlowFilter::addCentred(Media::ResourceBuffer& target, Media::ResourceBuffer& image)
{
    Lists lists("Effect::GlowFilter::addCentred");
    // The widths are unsigned, so they are cast before subtracting; a target larger than the image
    // must give a negative offset, not a wrapped one.
    drawOffset(lists, target, image, (int32_t(image.width) - int32_t(target.width)) / 2,
               (int32_t(image.height) - int32_t(target.height)) / 2, BlendLightAdd);
}

ImagePointer GlowFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    Lists lists("Effect::GlowFilter::filterVideo");
    Shader::ShaderList& shaders = lists.shaders();
    const uint32_t W = image->width, H = image->height;
    const int32_t form = shape.value;
    // Any other value, including one outside the enum, takes the soft branch of the switch and its
    // stronger gain. At strength 40 the gain is 12.8 for streaks and 51.2 for the soft glow.
    const bool streaks = form >= Cross4 && form <= Line;
    float gain = float(ShaderFilter::clampedValue(strength, context) * 0.01) * StreakGain;
    if (!streaks)
        gain *= SoftGlowFactor;

    ImagePointer light = ShaderFilter::newImage(W, H);
    const float extract[3] = {float(ShaderFilter::clampedValue(threshold, context) * 0.01), gain, gain};
    shaders.setConstants(extract, sizeof(extract));
    shaders.pixelShaders[Shader::Threshold].drawTextureWithConstants(*light, *image, shaders.constantBuffer);
    // Tinting precedes the spreading, so every streak or blur drawn from the light already carries
    // the colour.
    tint(lists, *light, lightColor, context);

    const int32_t D = ShaderFilter::clampedInt(spread, context);
    const bool keep = ShaderFilter::keepsSize(context, fixedSize);
    // With a spread of 50, a 100x100 object gets a 200x200 canvas, or stays at 100x100 when the
    // size is kept.
    ImagePointer canvas = keep ? clearedImage(W, H) : clearedImage(W + 2 * uint32_t(D), H + 2 * uint32_t(D));

    const auto J = float(D);
    // The ratio acts in two ways below: as M it shortens whole secondary lines, and as share it
    // shortens only the backward half of each line.
    const auto share = float(ShaderFilter::clampedValue(ratio, context) * 0.01);
    const float M = share * J;
    const auto N = float(ShaderFilter::clampedValue(angle, context));
    Media::ResourceBuffer& T = *canvas;
    Media::ResourceBuffer& L = *light;
    switch (form) {
    case Cross4:
        drawStreak(T, L, J, 1, N);
        drawStreak(T, L, M, 1, N + 90);
        break;
    case Cross6:
        drawStreak(T, L, J, share, N);
        drawStreak(T, L, J, share, N + 120);
        drawStreak(T, L, J, share, N - 120);
        break;
    case Cross8:
        drawStreak(T, L, J, 1, N);
        drawStreak(T, L, M, 1, N + 45);
        drawStreak(T, L, J, 1, N + 90);
        drawStreak(T, L, M, 1, N - 45);
        break;
    case Cross10:
        for (int k = 0; k < 5; ++k)
            drawStreak(T, L, J, share, N + 72.0f * float(k));
        break;
    case Cross12:
        // Lines at 0, 60 and 120 degrees have the full length, those at 30, 90 and 150 the length
        // scaled by the ratio.
        for (int k = 0; k < 6; ++k)
            drawStreak(T, L, k % 2 ? M : J, 1, N + 30.0f * float(k));
        break;
    case Line:
        drawStreak(T, L, M, 1, N + 90);
        break;
    default: {
        BokashiFilter& blurs = registeredPrototype<BokashiFilter>("Effect::BokashiFilter");
        // The spread is split so that the two radii add up to D, for example 12 and 13 for 25.
        // Both stages are added, the narrower one giving a brighter core. The light is handed over
        // here, so L must not be used afterwards.
        ImagePointer first = blurs.blur(std::move(light), D / 2, 0.0f, BokashiFilter::Expand);
        addCentred(T, *first);
        ImagePointer second = blurs.boxBlur(std::move(first), D - D / 2, BokashiFilter::Expand);
        addCentred(T, *second);
        break;
    }
    }
    light.reset();

    // This blur can replace the canvas with one of another size, so the object's offset below is
    // computed from the canvas as it is now, not from W, H and D.
    const int32_t soften = ShaderFilter::clampedInt(blur, context);
    if (soften > 0)
        canvas = registeredPrototype<BokashiFilter>("Effect::BokashiFilter")
                     .boxBlur(std::move(canvas), soften, keep ? BokashiFilter::KeepTransparent : BokashiFilter::Expand);
    if (lightOnly.value)
        return canvas;
    drawOffset(lists, *canvas, *image, (int32_t(W) - int32_t(canvas->width)) / 2,
               (int32_t(H) - int32_t(canvas->height)) / 2, BlendFrontAdd);
    return canvas;
}

// ---- "閃光"

FlashFilter::FlashFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"光効果")
{
    filterObject = 1;
    lightColor.setUnset();
}

ImagePointer FlashFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    Lists lists("Effect::FlashFilter::filterVideo");
    const bool keep = ShaderFilter::keepsSize(context, fixedSize);
    // The radial blur moves the view centre itself; how far it moved places
    // the object on its light.
    const float beforeX = context.view.centerX, beforeY = context.view.centerY;
    ImagePointer flash = registeredPrototype<BlurFilter>("Effect::BlurFilter")
                             .radialBlur(*image, context.view.centerX, context.view.centerY, BurstAmount,
                                         float(ShaderFilter::clampedValue(x, context)),
                                         float(ShaderFilter::clampedValue(y, context)), keep);
    const float ex = context.view.centerX - beforeX, ey = context.view.centerY - beforeY;
    // Half the size difference centres the object, and the centre's shift is then taken off. A 100
    // wide object on a 300 wide flash with a shift of 10 gives -110, so the object starts at pixel
    // 110.
    const int32_t gx = roundToInt(double(int32_t(image->width) - int32_t(flash->width)) * 0.5 - ex);
    const int32_t gy = roundToInt(double(int32_t(image->height) - int32_t(flash->height)) * 0.5 - ey);

    tint(lists, *flash, lightColor, context);
    const auto s = float(ShaderFilter::clampedValue(strength, context) * 0.01);
    // The blend uses only the fill's alpha and scales colour and alpha alike. At full strength the
    // factor would be 1, so the pass is skipped. It runs before the object is drawn, which keeps
    // the object at full strength.
    if (s < 1) {
        const float scale[4] = {0, 0, 0, s};
        Shader::ShaderList& shaders = lists.shaders();
        shaders.setConstants(scale, sizeof(scale));
        shaders.pixelShaders[Shader::FillColor].drawWithConstants(*flash, shaders.constantBuffer,
                                                                  lists.blend(BlendScale));
    }
    // In front, the object's colour is added to the light; behind, the object covers the light by
    // its alpha. The remaining mode returns the light alone.
    if (blend.value == Front)
        drawOffset(lists, *flash, *image, gx, gy, BlendFrontAdd);
    else if (blend.value == Behind)
        drawOffset(lists, *flash, *image, gx, gy, BlendOver);
    return flash;
}

// ---- "拡散光"

DiffusionFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_diffusion");
}

DiffusionFilter::DiffusionFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"光効果")
{
    filterObject = 1;
}

ImagePointer DiffusionFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource)
        throw System::Exception::message("Effect::DiffusionFilter::filterVideo", "common resource not created.");
    Lists lists("Effect::DiffusionFilter::filterVideo");
    const int32_t D = ShaderFilter::clampedInt(spread, context);
    const bool keep = ShaderFilter::keepsSize(context, fixedSize);
    // Blurs a clone because the blur takes over its input, while the untouched image is still read
    // by the crop and the final pass.
    ImagePointer blurred = registeredPrototype<BokashiFilter>("Effect::BokashiFilter")
                               .blur(image->clone(), D, 0.0f,
                                     keep ? BokashiFilter::KeepTransparent : BokashiFilter::Expand);
    const int32_t W = int32_t(image->width), H = int32_t(image->height);
    const int32_t bw = int32_t(blurred->width), bh = int32_t(blurred->height);
    // Brings the object to the blurred copy's size so both line up. For a width of 100 blurred to
    // 124, the crop gets 12 and the shader's offset is -12.
    ImagePointer base = image->createCropped(uint32_t(bw), uint32_t(bh), (bw - W) >> 1, (bh - H) >> 1);
    struct {
        int32_t offset[2];
        float level;
    } constants{{(W - bw) / 2, (H - bh) / 2}, float(ShaderFilter::clampedValue(strength, context) * 0.01)};
    Shader::ShaderList& shaders = lists.shaders();
    shaders.setConstants(&constants, sizeof(constants));
    // Reads the blurred copy and the original and blends over the resized object, which is both
    // the target and the result.
    resource->shader.drawTwoTexturesWithConstants(*base, *blurred, *image, shaders.constantBuffer,
                                                  lists.blend(BlendOver));
    return base;
}

} // namespace Effect
