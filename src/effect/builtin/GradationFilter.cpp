/*
 * Lays a two-colour gradient over an image without changing the image's alpha. The gradient is
 * first drawn into an image of its own from the common resource's constants, then put onto the
 * input in place, either by a plain opacity pass or by a blend-mode pass that also reads a copy of
 * the input. Both passes use the same output blend, and the strength scales the gradient in them.
 */
#include "effect/builtin/GradationFilter.h"

#include "effect/SharedLists.h"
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

static_assert(sizeof(GradationFilter::CommonResource::Constants) == 64);

namespace {

constexpr double Pi = 3.141592653589793;
// The registry's blend that lays colour over the image where it has alpha
// and keeps the image's alpha: O.rgb = S.rgb·D.a + D.rgb·(1 − S.a), O.a = D.a.
constexpr size_t BlendOverKeepAlpha = 3;
// A width of 0 makes a hard step instead of dividing by 0.
constexpr float MinimumRange = 1.0f / 1024.0f;

// An unset colour becomes zero in all four channels, alpha included. Under the blend above, S.a =
// 0 leaves the image's colour as it is, so the gradient fades out towards that end.
void setColor(float (&out)[4], const EffectItemColor& item, const Render::RenderObjectContext& context)
{
    if (item.unset) {
        std::fill(std::begin(out), std::end(out), 0.0f);
        return;
    }
    const auto rgba = item.getColor(&context);
    out[0] = rgba[0];
    out[1] = rgba[1];
    out[2] = rgba[2];
    out[3] = 1.0f;
}

} // namespace

GradationFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(shader, "ps_gradation");
}

GradationFilter::GradationFilter()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"色調整"),
      blendMode(items, L"合成モード", 0, &getBlendModeList()), shape(items, L"形状", 0, &getGradationShapeList())
{
    // By default the gradient therefore runs from the start colour to nothing.
    endColor.setUnset();
    filterObject = 1;
    positionGroup = &center;
}

ImagePointer GradationFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource)
        throw System::Exception::message("Effect::GradationFilter::filterVideo", "common resource not created.");
    CommonResource& shared = *resource;
    auto& c = shared.constants;
    setColor(c.col0, startColor, context);
    setColor(c.col1, endColor, context);
    // The negated centre in pixels from the top left corner: an image 200 wide with X = 30 gives
    // -(100 + 30) = -130, to be added to a pixel's position.
    c.offset[0] = -(float(image->width) * 0.5f + float(ShaderFilter::clampedValue(centerX, context)));
    c.offset[1] = -(float(image->height) * 0.5f + float(ShaderFilter::clampedValue(centerY, context)));
    const double a = ShaderFilter::clampedValue(angle, context) * Pi / 180.0;
    // Angle 0 gives (0, -1), which is up as y grows downwards, and 90 gives (1, 0), so angles run
    // clockwise.
    c.direction[0] = float(std::sin(a));
    c.direction[1] = float(-std::cos(a));
    c.type = shape.value;
    // Shape 0 has one pixel added to its width. At width 0 it gets 1, while the other shapes get
    // the minimum of 1/1024.
    c.range = std::max(float(ShaderFilter::clampedValue(width, context)) + (c.type == 0 ? 1.0f : 0.0f),
                       MinimumRange);
    ShaderFilter::upload(shared.constantBuffer, &c);
    ImagePointer gradient = ShaderFilter::newImage(image->width, image->height);
    shared.shader.drawWithConstants(*gradient, shared.constantBuffer);

    const auto k = float(ShaderFilter::clampedValue(strength, context) * 0.01);
    Shader::ShaderList& shaders = *shared.shaderList;
    const auto& blend = (*shared.blendStateList)[BlendOverKeepAlpha].createResource();
    if (blendMode.value != 0) {
        // The image is the render target of this pass, and Direct3D cannot read a texture while
        // drawing into it, so the shader reads a clone.
        const ImagePointer background = image->clone();
        // The bytes go to the shader as they are, so the integer mode must stay in front of the
        // float; strength 50 gives an alpha of 0.5.
        const struct {
            int32_t blend;
            float alpha;
        } mode{blendMode.value, k};
        shaders.setConstants(&mode, sizeof(mode));
        shaders.pixelShaders[Shader::BlendMode].drawTwoTexturesWithConstants(*image, *gradient, *background,
                                                                            shaders.constantBuffer, blend);
    } else {
        // This pass gets a single float, and the fixed-function blend does the mixing, so no copy
        // of the image is needed.
        shaders.setConstants(&k, sizeof(k));
        shaders.pixelShaders[Shader::Opacity].drawTextureWithConstants(*image, *gradient, shaders.constantBuffer,
                                                                      blend);
    }
    return image;
}

} // namespace Effect
