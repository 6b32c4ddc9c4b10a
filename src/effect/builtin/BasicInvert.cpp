/*
 * Runs up to three shader passes over an image: mirroring, then luminance and hue together, then
 * alpha. The shaders and one small constant buffer sit in a common resource, and the first two
 * passes fill that buffer just before they draw. With nothing switched on the image comes back as
 * it was and the resource is not needed.
 */
#include "effect/builtin/BasicInvert.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "system/Exception.h"

#include <cstdint>

namespace Effect {

namespace {

constexpr uint32_t ConstantBytes = 16;

struct FlipConstants {
    int32_t offset[2];
    int32_t step[2];
};
struct LumaHueConstants {
    float offset;
    float step;
    float invert;
    float unused;
};
// Both structs go through the same 16-byte buffer, so a new field has to fit this size.
static_assert(sizeof(FlipConstants) == ConstantBytes && sizeof(LumaHueConstants) == ConstantBytes);

} // namespace

BasicInvert::CommonResource::CommonResource()
{
    ShaderFilter::load(flip, "ps_invert_flip");
    ShaderFilter::load(lumaHue, "ps_invert_luma_hue");
    ShaderFilter::load(alpha, "ps_invert_alpha");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, ConstantBytes);
}

BasicInvert::BasicInvert() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"基本効果")
{
    filterObject = 1;
}

ImagePointer BasicInvert::filterVideo(Render::RenderObjectContext&, ImagePointer image)
{
    if (!image)
        return image;
    const bool flip = flipVertical.value || flipHorizontal.value;
    const bool lumaHue = invertLuminance.value || invertHue.value;
    if (!flip && !lumaHue && !invertAlpha.value)
        return image;
    if (!resource)
        throw System::Exception::message("Effect::BasicInvert::filterVideo", "common resource not created.");
    const uint32_t w = image->width, h = image->height;
    // Draws into a new image and then puts it in place of image, so the next pass works on this
    // result and the caller's texture is not drawn to.
    auto pass = [&](Media::PixelShader& shader, const void* constants) {
        ImagePointer next = ShaderFilter::newImage(w, h);
        if (constants) {
            ShaderFilter::upload(resource->constantBuffer, constants);
            shader.drawTextureWithConstants(*next, *image, resource->constantBuffer);
        } else {
            shader.drawTexture(*next, *image);
        }
        image = std::move(next);
    };
    if (flip) {
        FlipConstants c{{0, 0}, {1, 1}};
        if (flipHorizontal.value) {
            // For a width of 100 the offset is 99 and the step -1, so offset + step * x takes
            // column 0 to 99 and column 99 to 0.
            c.offset[0] = int32_t(w) - 1;
            c.step[0] = -1;
        }
        if (flipVertical.value) {
            c.offset[1] = int32_t(h) - 1;
            c.step[1] = -1;
        }
        pass(resource->flip, &c);
    }
    if (lumaHue) {
        // Y' = 1 - Y inverts the luminance; negating both colour differences
        // turns the hue by half a circle.
        LumaHueConstants c{0.0f, 1.0f, 1.0f, 0.0f};
        if (invertLuminance.value) {
            c.offset = 1.0f;
            c.step = -1.0f;
        }
        if (invertHue.value)
            c.invert = -1.0f;
        pass(resource->lumaHue, &c);
    }
    if (invertAlpha.value)
        pass(resource->alpha, nullptr);
    return image;
}

} // namespace Effect
