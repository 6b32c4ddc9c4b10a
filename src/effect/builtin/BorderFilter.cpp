/*
 * Builds an outline larger than the object and draws the object over it. filterVideo reads the
 * settings and the optional pattern, makeBorder renders the outline in colour or pattern, and a
 * blended copy puts the source on top. Borders above DirectSize work from a copy shrunk by
 * reduceImage, which bounds the number of steps per pixel. The source is passed by reference and
 * stays available for the final copy.
 */
#include "effect/builtin/BorderFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"
#include "system/Exception.h"
#include "system/FileName.h"

#include <algorithm>

namespace Effect {

// The thirteen values before reserved take 52 bytes; reserved pads them to 64, as constant buffer
// sizes are multiples of 16.
static_assert(sizeof(BorderFilter::CommonResource::Constants) == 64);

namespace {

// The registry's premultiplied "over" blend and its linear sampler with a
// transparent border.
constexpr size_t BlendOver = 0;
constexpr size_t SamplerClip = 0;
// Each unit of blur raises the sum that counts as fully covered.
constexpr int32_t BlurPerCent = 100;

// Read while the filter is being constructed; without an input service the file filter is empty.
std::wstring imageFileFilter()
{
    auto* input = Plugin::InputService::instance();
    return input ? input->imageFilter() : std::wstring();
}

} // namespace

BorderFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(colorShader, "ps_border_color");
    ShaderFilter::load(colorSampledShader, "ps_border_color_sampled");
    ShaderFilter::load(patternShader, "ps_border_pattern");
    ShaderFilter::load(patternSampledShader, "ps_border_pattern_sampled");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

BorderFilter::BorderFilter()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"装飾"), pattern(items, L"パターン画像", imageFileFilter())
{
}

void BorderFilter::preInputVideo(Render::RenderObjectContext& context)
{
    pattern.preloadImage(context, true);
}

bool BorderFilter::canAcceptFile(EffectItem*, const std::wstring& path)
{
    // The item argument is ignored: the pattern's own file filter decides.
    return System::FileName::findFilterIndex(pattern.fileFilter.c_str(), path) > 0;
}

ImagePointer BorderFilter::reduceImage(Media::ResourceBuffer& image, int32_t m)
{
    return ShaderFilter::reduce(image, m);
}

// The size a must be at least 1, because its inverse is taken below; filterVideo returns early for
// 0.
ImagePointer BorderFilter::makeBorder(Media::ResourceBuffer& image, int32_t a, int32_t b,
                                      const std::array<float, 4>& rgba, Media::ResourceBuffer* tile)
{
    if (!resource)
        throw System::Exception::message("Effect::BorderFilter::makeBorder", "common resource not created.");
    CommonResource& shared = *resource;
    const float W = float(image.width), H = float(image.height);
    ImagePointer output = ShaderFilter::newImage(image.width + uint32_t(2 * a), image.height + uint32_t(2 * a));
    auto& c = shared.constants;
    c = {};
    std::copy(rgba.begin(), rgba.end(), c.color);
    // Replaces whatever alpha the colour came with.
    c.color[3] = 1.0f;
    // Captures c by reference and uploads it when called, so the fields each branch fills in
    // afterwards reach the shader.
    auto draw = [&](Media::PixelShader& plain, Media::PixelShader& patterned, Media::ResourceBuffer& source) {
        ShaderFilter::upload(shared.constantBuffer, &c);
        if (tile)
            patterned.drawTwoTexturesWithConstants(*output, source, *tile, shared.constantBuffer);
        else
            plain.drawTextureWithConstants(*output, source, shared.constantBuffer);
    };
    if (a <= DirectSize) {
        // Size 5 with blur 5 gives 25 / 100 + 1 = 1.25, stored squared as 1.5625; a blur of 0
        // leaves the limit at 1.
        const float limit = float(a * b) / float(BlurPerCent) + 1.0f;
        c.range = a;
        c.inverseRange = 1.0f / float(a);
        c.offset[0] = c.offset[1] = float(-a);
        c.limit = limit * limit;
        draw(shared.colorShader, shared.patternShader, image);
        return output;
    }
    // n stays within DirectSize: a = 41 gives m = 2, n = 21, and a = 500 gives m = 13, n = 39.
    const int32_t m = a / DirectSize + 1, n = (a + m) / m;
    const ImagePointer reduced = reduceImage(image, m);
    const float reach = float((m - 1) * 2 + a);
    // Uses n instead of a, since the sum now runs over the reduced copy's steps.
    const float limit = float(n * b) / float(BlurPerCent) + 1.0f;
    c.ratio[0] = 1.0f / W;
    c.ratio[1] = 1.0f / H;
    c.step[0] = reach / W / float(n);
    c.step[1] = reach / H / float(n);
    // Moves back by the border plus n steps: for a = 41 the reach is 43, so the offset is -84
    // source pixels, divided by W.
    c.offset[0] = -float(a) / W - float(n) * c.step[0];
    c.offset[1] = -float(a) / H - float(n) * c.step[1];
    c.range = n;
    c.inverseRange = 1.0f / float(n);
    c.limit = limit * limit;
    ShaderFilter::bindPixelSampler(SamplerClip);
    draw(shared.colorSampledShader, shared.patternSampledShader, *reduced);
    return output;
}

ImagePointer BorderFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    const int32_t a = ShaderFilter::clampedInt(size, context);
    if (a == 0)
        return image;
    std::shared_ptr<Media::ResourceBuffer> tile;
    if (!pattern.path.empty() || pattern.scene > 0)
        tile = pattern.getImage(context, true);
    // An empty pattern image falls back to the plain colour.
    if (tile && ShaderFilter::isEmpty(tile.get()))
        tile.reset();
    ImagePointer border =
        makeBorder(*image, a, ShaderFilter::clampedInt(blur, context), color.getColor(&context), tile.get());
    // makeBorder has already thrown if resource was missing.
    Shader::ShaderList& shaders = *resource->shaderList;
    // The output begins a pixels before the image on both axes, hence the negative offset.
    const int32_t offset[2] = {-a, -a};
    shaders.setConstants(offset, sizeof(offset));
    shaders.pixelShaders[Shader::CopyOffset].drawTextureWithConstants(
        *border, *image, shaders.constantBuffer, (*resource->blendStateList)[BlendOver].createResource());
    return border;
}

} // namespace Effect
