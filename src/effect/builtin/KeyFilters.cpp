/*
 * Implements three colour-based filters that work in luma and chroma. The chroma key and the
 * colour change run two passes: a difference map is drawn from the image, then image and map are
 * drawn into a new output. The colour key draws a mask and multiplies it into the image it was
 * given. The colour change borrows makeDifferenceMap from the registry's default chroma key
 * effect, so it depends on that effect's resource too. Constants are uploaded before the draws
 * that read them.
 */
#include "effect/builtin/KeyFilters.h"

#include "effect/EffectService.h"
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

// The structs are copied byte for byte into constant buffers, whose size Direct3D wants as a
// multiple of 16. A changed member in the header stops the build here instead of shifting what the
// shaders read.
static_assert(sizeof(ChromaKeyFilter::CommonResource::Constants) == 48);
static_assert(sizeof(ColorKeyFilter::CommonResource::Constants) == 32);
static_assert(sizeof(ColorChangeFilter::CommonResource::Constants) == 48);

namespace {

constexpr float Pi = 3.1415927f;
// A saturation or luma below this counts as this, so that ratios stay
// finite.
constexpr float Smallest = 0.001f;
// Hue and saturation ranges are in 256ths; the colour key's in 4096ths.
constexpr float KeyRangeUnits = 256.0f;
constexpr float ColorKeyRangeUnits = 4096.0f;
// The registry's blend that multiplies colour and alpha by the source's
// alpha.
constexpr size_t BlendMask = 8;

struct Yuv {
    float y, u, v;
};

// Uses the full-range BT.601 weights. For channels from 0 to 1, y runs from 0 to 1 and u and v
// from -0.5 to 0.5. The weights of u and of v each sum to 0, so a grey has no chroma; pure red
// gives 0.299, -0.169, 0.5.
Yuv toYuv(const std::array<float, 4>& rgb)
{
    return {0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2], -0.169f * rgb[0] - 0.331f * rgb[1] + 0.5f * rgb[2],
            0.5f * rgb[0] - 0.419f * rgb[1] - 0.081f * rgb[2]};
}

// 1 / (2 r + 1)^2 with the square in integers.
float squareDivide(int32_t r)
{
    // The pixel count of a square reaching r pixels to each side: r = 0 gives 1, r = 2 gives 25
    // and so a result of 0.04. r must stay at or below 23169 for the square to fit 32 bits.
    const int32_t side = 2 * r + 1;
    return 1.0f / float(side * side);
}

// Raises an exception naming the calling place, so the filters can use the resource without
// further null checks.
void requireResource(const void* resource, const char* place)
{
    if (!resource)
        throw System::Exception::message(place, "common resource not created.");
}

} // namespace

// ---- "クロマキー"

ChromaKeyFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(mapShader, "ps_chroma_key_map");
    ShaderFilter::load(applyShader, "ps_chroma_key_apply");
    ShaderFilter::load(applyBoundaryShader, "ps_chroma_key_apply_boundary");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

ChromaKeyFilter::ChromaKeyFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"抽出")
{
    // With no key colour chosen, filterVideo hands the image through unchanged.
    keyColor.setUnset();
}

// Leaves its constants uploaded in this effect's buffer, which filterVideo reads again in its
// second pass. The caller has to pass a non-empty image and set colours.
ImagePointer ChromaKeyFilter::makeDifferenceMap(Media::ResourceBuffer& image, const std::array<float, 4>& key,
                                                float hueRange, float saturationRange, int32_t range,
                                                bool colorCorrection, bool transparencyCorrection)
{
    requireResource(resource.get(), "Effect::ChromaKeyFilter::makeDifferenceMap");
    const Yuv k = toYuv(key);
    // Saturation is the length of the chroma vector, and the floor keeps a grey key from giving 0.
    // Pure green has u = -0.331 and v = -0.419, so keyS is about 0.534 and the hue, in half turns,
    // about -0.713.
    const float keyS = std::max(std::hypot(k.u, k.v), Smallest);
    auto& c = resource->constants;
    // Filled by position, so the order must follow the struct. The saturation range scales with
    // the key's own saturation: 64 with keyS 0.534 gives 0.25 * 0.534 = 0.1335. The transparency
    // flag is inverted, 0 when the correction is on, unlike the colour flag.
    c = {std::atan2(k.v, k.u) / Pi,
         keyS,
         hueRange / KeyRangeUnits,
         saturationRange * keyS / KeyRangeUnits,
         k.u,
         k.v,
         range,
         squareDivide(range),
         colorCorrection ? 1.0f : 0.0f,
         transparencyCorrection ? 0.0f : 1.0f,
         {0, 0}};
    ShaderFilter::upload(resource->constantBuffer, &c);
    ImagePointer map = ShaderFilter::newImage(image.width, image.height);
    resource->mapShader.drawTextureWithConstants(*map, image, resource->constantBuffer);
    return map;
}

ImagePointer ChromaKeyFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()) || keyColor.unset)
        return image;
    requireResource(resource.get(), "Effect::ChromaKeyFilter::filterVideo");
    const int32_t r = ShaderFilter::clampedInt(boundary, context);
    ImagePointer map = makeDifferenceMap(*image, keyColor.getColor(&context),
                                         float(ShaderFilter::clampedValue(hueRange, context)),
                                         float(ShaderFilter::clampedValue(saturationRange, context)), r,
                                         colorCorrection.value != 0, transparencyCorrection.value != 0);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    // A boundary of 0 needs no neighbouring pixels, so the plain shader is enough; from 1 up the
    // boundary variant is used.
    Media::PixelShader& apply = r < 1 ? resource->applyShader : resource->applyBoundaryShader;
    // Relies on the constants makeDifferenceMap uploaded; another upload to this buffer in between
    // would change this pass.
    apply.drawTwoTexturesWithConstants(*output, *image, *map, resource->constantBuffer);
    return output;
}

// ---- "カラーキー"

ColorKeyFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(maskShader, "ps_color_key_mask");
    ShaderFilter::load(boundaryShader, "ps_color_key_boundary");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

ColorKeyFilter::ColorKeyFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"抽出")
{
    keyColor.setUnset();
}

ImagePointer ColorKeyFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()) || keyColor.unset)
        return image;
    requireResource(resource.get(), "Effect::ColorKeyFilter::filterVideo");
    CommonResource& shared = *resource;
    // Both lists are needed further down: the blend list for the multiplication, the shader list
    // for the plain copy.
    if (!shared.shaderList || !shared.blendStateList)
        throw System::Exception::message("Effect::ColorKeyFilter::filterVideo", "shader list not installed.");
    const int32_t r = ShaderFilter::clampedInt(boundary, context);
    const Yuv key = toYuv(keyColor.getColor(&context));
    const auto luma = float(ShaderFilter::clampedValue(lumaRange, context) / ColorKeyRangeUnits);
    const auto chroma = float(ShaderFilter::clampedValue(chromaRange, context) / ColorKeyRangeUnits);
    // The chroma range is stored twice because u and v are tested against the same width. A range
    // of 1024 becomes 1024 / 4096 = 0.25.
    shared.constants = {{key.y, key.u, key.v}, r, {luma, chroma, chroma}, squareDivide(r)};
    ShaderFilter::upload(shared.constantBuffer, &shared.constants);

    auto* direct3D = Media::Direct3DService::Get();
    ImagePointer mask = Media::ResourceBuffer::createWithFormat(image->width, image->height, direct3D->maskFormat);
    // The mask has to be finished first: the next draw writes into the image that this one reads.
    shared.maskShader.drawTextureWithConstants(*mask, *image, shared.constantBuffer);
    // With this blend, drawing the mask scales the colour and alpha already in the image, so no
    // second full-colour image is needed and the input itself is returned.
    const auto& multiply = (*shared.blendStateList)[BlendMask].createResource();
    if (r < 1)
        shared.shaderList->pixelShaders[Shader::Copy].drawTexture(*image, *mask, multiply);
    else
        shared.boundaryShader.drawTextureWithConstants(*image, *mask, shared.constantBuffer, multiply);
    return image;
}

// ---- "特定色域変換"

ColorChangeFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(convertShader, "ps_color_change");
    ShaderFilter::load(convertBoundaryShader, "ps_color_change_boundary");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

ColorChangeFilter::ColorChangeFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"色調整")
{
    filterObject = 1;
    beforeColor.setUnset();
}

ImagePointer ColorChangeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // Both colours must be set; with either one missing the image passes through unchanged.
    if (ShaderFilter::isEmpty(image.get()) || beforeColor.unset || afterColor.unset)
        return image;
    requireResource(resource.get(), "Effect::ColorChangeFilter::filterVideo");
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                         "Effect::ChromaKeyFilter");
    // Only the map drawing is borrowed. That call uses the chroma key's shader and constant buffer
    // and throws if its resource has not been created; this filter's own constants go to a
    // separate buffer.
    ChromaKeyFilter& chromaKey = registry->getDefaultEffect<ChromaKeyFilter>();
    const int32_t r = ShaderFilter::clampedInt(boundary, context);
    const auto before = beforeColor.getColor(&context);
    ImagePointer map = chromaKey.makeDifferenceMap(*image, before, float(ShaderFilter::clampedValue(hueRange, context)),
                                                   float(ShaderFilter::clampedValue(saturationRange, context)), r,
                                                   false, false);
    const Yuv from = toYuv(before), to = toYuv(afterColor.getColor(&context));
    auto& c = resource->constants;
    // Only the source luma has a floor, to keep a ratio against it finite for a black source
    // colour. The same r went into the map, so both passes use one boundary width.
    c = {to.y, to.u, to.v, std::max(from.y, Smallest), from.u, from.v, r, squareDivide(r),
         colorCorrection.value ? 1.0f : 0.0f, {0, 0, 0}};
    ShaderFilter::upload(resource->constantBuffer, &c);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    Media::PixelShader& convert = r < 1 ? resource->convertShader : resource->convertBoundaryShader;
    convert.drawTwoTexturesWithConstants(*output, *image, *map, resource->constantBuffer);
    return output;
}

} // namespace Effect
