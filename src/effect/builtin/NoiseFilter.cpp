/*
 * Multiplies a drifting noise pattern into an image, in place, as transparency or as darkness.
 * filterVideo settles the trivial strengths first, then fills the shared constants from the items,
 * uploads them and draws the image with the noise shader. patternOffset turns drift, seed and
 * image size into the place in the noise field where the pattern starts. Constants and buffer
 * belong to the shared resource, so each draw must write and upload its own values beforehand.
 */
#include "effect/builtin/NoiseFilter.h"

#include "effect/SharedLists.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"
#include "system/Exception.h"
#include "system/HashRandom.h"
#include "system/Singleton.h"

#include <algorithm>

namespace Effect {

// Three rows of 16 bytes: step with type, offset with cycle, and the four single floats. Direct3D
// constant buffers are sized in multiples of 16 bytes, and the field order has to match what the
// shader reads.
static_assert(sizeof(NoiseFilter::CommonResource::Constants) == 48);

namespace {

// The registry's blends: colour and alpha times the source alpha; colour
// only; the source times the destination's alpha.
constexpr size_t BlendMask = 8;
constexpr size_t BlendMaskColor = 17;
constexpr size_t BlendByDestinationAlpha = 15;
// The registry's linear sampler that wraps around.
constexpr size_t SamplerLoop = 2;
// Each octave's shift through the field.
constexpr float OctaveStep[3] = {0.02734375f, 0.06640625f, 0.12109375f};
// Texels the pattern moves per second at speed 1, and layers per second it
// changes at change speed 1.
constexpr double TexelsPerSecond = 30.0;
constexpr double LayersPerSecond = 3.0;
constexpr double FieldSide = 256.0;

const EffectItemSelect::SharedList& blendList()
{
    return listOf(System::NameTable::noiseApply());
}

const EffectItemSelect::SharedList& typeList()
{
    return listOf(System::NameTable::noiseType());
}

} // namespace

NoiseFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(shader, "ps_noise");
}

NoiseFilter::NoiseFilter()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"加工"), blendMode(items, L"合成モード", 0, &blendList()),
      type(items, L"ノイズの種類", 0, &typeList())
{
    filterObject = 1;
}

// Adds drift and a seeded start, then subtracts half the image size times the cycle. With speed
// 10, 2 seconds, width 200 and cycle 1, X is 10 * 2 * 30 - 200 * 0.5 = 500 plus the random part.
std::array<float, 2> NoiseFilter::patternOffset(const Render::RenderObjectContext& context, uint32_t w, uint32_t h,
                                                double seconds) const
{
    // std::clamp is undefined when the upper bound lies below the lower one, so the upper bound is
    // raised to at least the minimum.
    const int32_t s = std::clamp(seed.value, seed.minimum, std::max(seed.minimum, seed.maximum));
    const uint64_t x1 = System::HashRandom::step(System::HashRandom::seeding(s, 0));
    // The second number is stepped from the first, so one seed gives the same pair of offsets on
    // each frame and the pattern does not jump.
    const uint64_t x2 = System::HashRandom::step(x1);
    const double r1 = System::HashRandom::value(x1), r2 = System::HashRandom::value(x2);
    return {float(ShaderFilter::clampedValue(speedX, context) * seconds * TexelsPerSecond + r1 * FieldSide -
                  double(w) * ShaderFilter::clampedValue(cycleX, context) * 0.5),
            float(ShaderFilter::clampedValue(speedY, context) * seconds * TexelsPerSecond + r2 * FieldSide -
                  double(h) * ShaderFilter::clampedValue(cycleY, context) * 0.5)};
}

ImagePointer NoiseFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    // Percent to factor: a strength of 100 becomes 1.0, and the item's maximum of 200 becomes 2.0.
    const auto L = float(ShaderFilter::clampedValue(strength, context) * 0.01);
    const auto T = float(ShaderFilter::clampedValue(threshold, context) * 0.01);
    // Tested before the resource check, so a strength of zero returns the untouched image even
    // when no resource exists.
    if (L <= 0)
        return image;
    if (!resource)
        throw System::Exception::message("Effect::NoiseFilter::filterVideo", "common resource not created.");
    CommonResource& shared = *resource;
    const bool darken = blendMode.value == MultiplyBrightness;
    // Leaving here for T >= 1 also keeps the division by 1 - T further down from reaching zero.
    if (L >= 2.0f || T >= 1.0f) {
        // The noise blanks everything.
        if (!darken) {
            const float transparent[4] = {0, 0, 0, 0};
            image->clear(transparent);
        } else {
            // Black multiplied by the destination's alpha keeps the object's outline: a pixel with
            // alpha 0.4 turns black and still has alpha 0.4.
            const float black[4] = {0, 0, 0, 1};
            shared.shaderList->setConstants(black, sizeof(black));
            shared.shaderList->pixelShaders[Shader::FillColor].drawWithConstants(
                *image, shared.shaderList->constantBuffer,
                (*shared.blendStateList)[BlendByDestinationAlpha].createResource());
        }
        return image;
    }
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    if (!resources)
        throw System::Exception::message("Effect::NoiseFilter::filterVideo", "resource service not created.");
    const double seconds = ShaderFilter::elapsedSeconds(context);
    auto& c = shared.constants;
    // The steps equal 7, 17 and 31 texels of a field 256 texels wide.
    std::copy(std::begin(OctaveStep), std::end(OctaveStep), c.step);
    c.type = type.value;
    c.level = L;
    c.limit = T;
    // Scale factor for what remains above the threshold; a threshold of 50 gives T = 0.5 and a
    // ratio of 2.
    c.limitRatio = 1.0f / (1.0f - T);
    const auto offset = patternOffset(context, image->width, image->height, seconds);
    c.offset[0] = offset[0];
    c.offset[1] = offset[1];
    c.cycle[0] = float(ShaderFilter::clampedValue(cycleX, context));
    c.cycle[1] = float(ShaderFilter::clampedValue(cycleY, context));
    // Position in layers, not a rate: change speed 2 after 5 seconds gives 2 * 5 * 3 = 30.
    c.accelerate = float(ShaderFilter::clampedValue(changeSpeed, context) * seconds * LayersPerSecond);
    ShaderFilter::upload(shared.constantBuffer, &c);
    ShaderFilter::bindPixelSampler(SamplerLoop);
    const auto& field =
        type.value == RampType ? resources->permutationNoise.createResource() : resources->smoothNoise.createResource();
    // The image is the render target itself. Darkening picks the blend that touches colour only,
    // so its alpha survives; the other mode scales colour and alpha together.
    shared.shader.drawTextureWithConstants(*image, *field, shared.constantBuffer,
                                           (*shared.blendStateList)[darken ? BlendMaskColor : BlendMask]
                                               .createResource());
    return image;
}

} // namespace Effect
