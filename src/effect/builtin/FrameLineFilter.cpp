/*
 * Enlarges the image by a border and the space inside it, and draws both in one pass. The geometry
 * is worked out in 64-bit integers and passed as constants relative to the enlarged image. A
 * pattern image or scene, when one is set and can be obtained, is bound as a second texture for
 * the pattern shader; otherwise the plain shader uses the colour.
 */
#include "effect/builtin/FrameLineFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "plugin/InputService.h"
#include "system/Exception.h"
#include "system/FileName.h"

#include <algorithm>
#include <cstdint>

namespace Effect {

namespace {

constexpr const char* Place = "Effect::FrameLineFilter::filterVideo";

std::wstring imageFileFilter()
{
    // Without the input service the filter string is empty.
    auto* input = Plugin::InputService::instance();
    return input ? input->imageFilter() : std::wstring();
}

} // namespace

FrameLineFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(plain, "ps_frame_line");
    ShaderFilter::load(pattern, "ps_frame_line_pattern");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

FrameLineFilter::FrameLineFilter()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"装飾"), pattern(items, L"パターン画像", imageFileFilter())
{
}

void FrameLineFilter::preInputVideo(Render::RenderObjectContext& context)
{
    pattern.preloadImage(context, true);
}

bool FrameLineFilter::canAcceptFile(EffectItem*, const std::wstring& path)
{
    return System::FileName::findFilterIndex(pattern.fileFilter.c_str(), path) > 0;
}

ImagePointer FrameLineFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (!image)
        return image;
    if (!resource)
        throw System::Exception::message(Place, "common resource not created.");
    const int64_t w = image->width, h = image->height;
    const int64_t a = roundToInt(size.getValue(context));
    // The margin on one side is border plus space. Width 100, size 10 and X = 5 give 15, so W =
    // 130. Space may be negative, which pulls the border in over the image.
    const int64_t mx = a + roundToInt(spaceX.getValue(context));
    const int64_t my = a + roundToInt(spaceY.getValue(context));
    const int64_t W = w + 2 * mx, H = h + 2 * my;
    // A strongly negative space can use up the whole image: width 100, size 10 and X = -60 give W
    // = 0, and nothing is drawn.
    if (W <= 0 || H <= 0)
        return nullptr;
    // The radius stops at half the shorter side: 500 on a 130 by 130 result becomes 65.
    const int64_t r = std::min<int64_t>({roundToInt(roundness.getValue(context)), W / 2, H / 2});

    const std::array<float, 4> rgb = color.getColor(&context);
    Constants c{};
    c.color[0] = rgb[0];
    c.color[1] = rgb[1];
    c.color[2] = rgb[2];
    c.color[3] = 1.0f;
    c.center[0] = float(W) * 0.5f;
    c.center[1] = float(H) * 0.5f;
    // For W = 130 and w = 100 this is -15, the negated margin, while center is 65 and dist is 50.5
    // + 15 = 65.5, half a pixel beyond the half width.
    c.offset[0] = float(w - W) * 0.5f;
    c.offset[1] = float(h - H) * 0.5f;
    c.dist[0] = float(w + 1) * 0.5f + float(mx);
    c.dist[1] = float(h + 1) * 0.5f + float(my);
    c.radius = float(r);
    c.len = float(a);

    // The cap keeps the cast from wrapping a 64-bit side round to a small one.
    ImagePointer output = ShaderFilter::newImage(uint32_t(std::min<int64_t>(W, UINT32_MAX)),
                                                 uint32_t(std::min<int64_t>(H, UINT32_MAX)));
    ShaderFilter::upload(resource->constantBuffer, &c);
    std::shared_ptr<Media::ResourceBuffer> tile;
    if (!pattern.path.empty() || pattern.scene > 0)
        tile = pattern.getImage(context, true);
    // Also reached when a pattern is set but yields no image, so the border falls back to the
    // colour.
    if (!tile) {
        resource->plain.drawTextureWithConstants(*output, *image, resource->constantBuffer);
        return output;
    }
    if (!tile->shaderResourceView)
        tile->createShaderResourceView();
    Platform::Gpu::Context& gpu = *output->Direct3D->context;
    constexpr uint32_t PatternSlot = 1;
    // The draw call takes a single source image, so the tile is bound by hand. It must be unbound
    // on both ways out: Direct3D does not let a texture be read in a shader while it is a render
    // target, and a later pass may draw into it.
    gpu.setShaderResource(Platform::Gpu::ShaderStage::Pixel, PatternSlot, tile->shaderResourceView);
    try {
        resource->pattern.drawTextureWithConstants(*output, *image, resource->constantBuffer);
    } catch (...) {
        gpu.setShaderResource(Platform::Gpu::ShaderStage::Pixel, PatternSlot, nullptr);
        throw;
    }
    gpu.setShaderResource(Platform::Gpu::ShaderStage::Pixel, PatternSlot, nullptr);
    return output;
}

} // namespace Effect
