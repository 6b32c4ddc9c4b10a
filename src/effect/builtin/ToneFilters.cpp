/*
 * Turns item values into shader constants and draws the input image into a new one of the same
 * size. An empty image goes back untouched before any resource is needed; a missing shared
 * resource throws. Apart from the monochrome filter, which uploads to a buffer of its own, the
 * filters write one constant block that they have in common. Each write must therefore be followed
 * by its own draw before anything else writes the block.
 */
#include "effect/builtin/ToneFilters.h"

#include "effect/EffectService.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <cstdint>

namespace Effect {

// Four floats of level, three of yuv and one of padding make 16 + 12 + 4 bytes. The GPU buffer is
// created with this size, so a new field has to keep whole 16-byte rows.
static_assert(sizeof(MonochromeFilter::CommonResource::Constants) == 32);

namespace {

// Luma ranges are in 4096ths; the noise threshold in 512ths.
constexpr double LumaUnits = 4096.0;
constexpr double NoiseUnits = 512.0;

template <typename T>
void requireResource(const std::shared_ptr<T>& resource, const char* place)
{
    if (!resource)
        throw System::Exception::message(place, "common resource not created.");
}

// The list is null until it is installed from outside this resource, so each filter fetches it
// through here at draw time instead of keeping a reference.
Shader::ShaderList& sharedList(SharedBlockResource& resource, const char* place)
{
    if (!resource.shaderList)
        throw System::Exception::message(place, "shader list not installed.");
    return *resource.shaderList;
}

// Runs a tone filter's one pass from the image into a new image of its
// size with the shared block written from `constants`.
template <typename Block>
ImagePointer sharedPass(SharedBlockResource& resource, Media::ResourceBuffer& image, const Block& constants,
                        const char* place)
{
    // Limits a filter to four 32-bit constants; one that needs more cannot use this pass.
    static_assert(sizeof(Block) <= 16);
    Shader::ShaderList& shaders = sharedList(resource, place);
    shaders.setConstants(&constants, sizeof(constants));
    ImagePointer output = ShaderFilter::newImage(image.width, image.height);
    resource.shader.drawTextureWithConstants(*output, image, shaders.constantBuffer);
    return output;
}

} // namespace

SharedBlockResource::SharedBlockResource(const char* shaderName)
{
    ShaderFilter::load(shader, shaderName);
}

// ---- "単色化"

MonochromeFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_monochrome");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

MonochromeFilter::MonochromeFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"色調整")
{
    filterObject = 1;
}

ImagePointer MonochromeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    requireResource(resource, "Effect::MonochromeFilter::filterVideo");
    const auto s = float(ShaderFilter::clampedValue(strength, context) * 0.01);
    const auto rgb = color.getColor(&context);
    auto& c = resource->constants;
    // The levels are the pull on Y, U and V, and a Y level of 0 is what leaves the luma alone. The
    // second row is the target colour converted with the BT.601 weights: rgb 1, 0, 0 becomes
    // 0.299, -0.169, 0.5, while white becomes 1, 0, 0 and so pulls towards grey. The struct
    // belongs to the shared resource, so all of it is rewritten on every call.
    c = {{keepLuma.value ? 0.0f : s, s, s, 0},
         {0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2], -0.169f * rgb[0] - 0.331f * rgb[1] + 0.5f * rgb[2],
          0.5f * rgb[0] - 0.419f * rgb[1] - 0.081f * rgb[2]},
         0};
    ShaderFilter::upload(resource->constantBuffer, &c);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    resource->shader.drawTextureWithConstants(*output, *image, resource->constantBuffer);
    return output;
}

// ---- "ルミナンスキー"

LuminanceKeyFilter::LuminanceKeyFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"抽出") {}

ImagePointer LuminanceKeyFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    requireResource(resource, "Effect::LuminanceKeyFilter::filterVideo");
    // The field order is the layout that the shader reads. The default items give an offset of
    // 2048 / 4096 = 0.5 and a range of 512 / 4096 = 0.125.
    const struct {
        int32_t type;
        float offset;
        float range;
    } constants{mode.value, float(ShaderFilter::clampedValue(reference, context) / LumaUnits),
                float(ShaderFilter::clampedValue(range, context) / LumaUnits)};
    return sharedPass(*resource, *image, constants, "Effect::LuminanceKeyFilter::filterVideo");
}

// ---- "ノイズ除去"

NoiseReductionFilter::NoiseReductionFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"加工")
{
    filterObject = 1;
}

ImagePointer NoiseReductionFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    requireResource(resource, "Effect::NoiseReductionFilter::filterVideo");
    const int32_t r = ShaderFilter::clampedInt(range, context);
    // The window reaches r pixels to each side of the centre. Dividing the strength by its area
    // makes it a weight per pixel: r = 2 gives 5 * 5 = 25 pixels, and full strength becomes 0.04
    // each.
    const int32_t side = 2 * r + 1;
    const struct {
        int32_t range;
        float level;
        float limit;
    } constants{r, float(ShaderFilter::clampedValue(strength, context) * 0.01) / float(side * side),
                float(ShaderFilter::clampedValue(threshold, context) / NoiseUnits)};
    return sharedPass(*resource, *image, constants, "Effect::NoiseReductionFilter::filterVideo");
}

// ---- "シャープ"

ShapeFilter::ShapeFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"加工")
{
    filterObject = 1;
}

ImagePointer ShapeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    requireResource(resource, "Effect::ShapeFilter::filterVideo");
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                         "Effect::BokashiFilter");
    // The blur gets a clone because the untouched image is still needed as the first texture of
    // the final draw. It also runs before the level is written, so that none of its drawing can
    // come between setConstants and the draw that reads the block.
    ImagePointer blurred = registry->getDefaultEffect<BokashiFilter>().blur(
        image->clone(), ShaderFilter::clampedInt(range, context), 0.0f, BokashiFilter::KeepEdge);
    Shader::ShaderList& shaders = sharedList(*resource, "Effect::ShapeFilter::filterVideo");
    const float level = float(ShaderFilter::clampedValue(strength, context) * 0.01);
    shaders.setConstants(&level, sizeof(level));
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    resource->shader.drawTwoTexturesWithConstants(*output, *image, *blurred, shaders.constantBuffer);
    return output;
}

// ---- "モザイク"

MosaicFilter::MosaicFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"加工")
{
    filterObject = 1;
}

ImagePointer MosaicFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    const int32_t a = ShaderFilter::clampedInt(size, context);
    if (ShaderFilter::isEmpty(image.get()) || a <= 1)
        return image;
    requireResource(resource, "Effect::MosaicFilter::filterVideo");
    Shader::ShaderList& shaders = sharedList(*resource, "Effect::MosaicFilter::filterVideo");
    const auto w = int32_t(image->width), h = int32_t(image->height);
    // Whole blocks start this far in, so the partial blocks at opposite
    // edges are equal.
    const int32_t ox = w % (2 * a) / 2, oy = h % (2 * a) / 2;
    // The offsets come from the remainder by two blocks, so the number of whole blocks between the
    // edges is even. For w = 100 and a = 12, ox is 100 % 24 / 2 = 2, which leaves 96 pixels or 8
    // whole blocks. The 2 added here make room for the partial block at each edge, 10 in all.
    const int32_t blocksX = w / a + 2, blocksY = h / a + 2;

    // Block 0 starts before the image, at oy - a, so that block 1 starts exactly at oy. With oy =
    // 2 and a = 12 that is -10. Averaging the columns first shrinks the image to blocksY rows, and
    // the second pass then reads only those.
    const int32_t vertical[2] = {a, oy - a};
    shaders.setConstants(vertical, sizeof(vertical));
    ImagePointer rows = ShaderFilter::newImage(uint32_t(w), uint32_t(blocksY));
    shaders.pixelShaders[Shader::BoxVertical].drawTextureWithConstants(*rows, *image, shaders.constantBuffer);

    const int32_t horizontal[2] = {a, ox - a};
    shaders.setConstants(horizontal, sizeof(horizontal));
    ImagePointer blocks = ShaderFilter::newImage(uint32_t(blocksX), uint32_t(blocksY));
    shaders.pixelShaders[Shader::BoxHorizontal].drawTextureWithConstants(*blocks, *rows, shaders.constantBuffer);
    rows.reset();

    // Moves a pixel into block coordinates, undoing the negative start of the two averaging
    // passes. With a = 12 and ox = 2 the shift is 10: pixel 1 gives 11 / 12, block 0, and pixel 2
    // gives 12 / 12, block 1. These shifts must change together with the starts above.
    const float expand[3] = {float(a - ox), float(a - oy), float(a)};
    shaders.setConstants(expand, sizeof(expand));
    ImagePointer output = ShaderFilter::newImage(uint32_t(w), uint32_t(h));
    resource->shader.drawTextureWithConstants(*output, *blocks, shaders.constantBuffer);
    return output;
}

} // namespace Effect
