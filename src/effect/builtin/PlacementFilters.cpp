/*
 * Multiplies one object's image, either by tiling it into a single larger image or by drawing a
 * grid of separate pieces. In the piece modes the object's index and count are scaled first. Then
 * each piece goes row by row through drawPiece, which runs the remaining filters on a copy of the
 * context and moves the shared index on by one. After the loop the context is marked as divided,
 * the anchor is output for the whole area, and a null image is returned.
 */
#include "effect/builtin/PlacementFilters.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <algorithm>

namespace Effect {

namespace {

// The registry's linear sampler that wraps around.
constexpr size_t SamplerLoop = 2;

// Runs the filters after `effect` on one piece at the piece's place and
// draws the result through the object's output; the piece counts in the
// index whatever the filters leave.
void drawPiece(Render::RenderObjectContext& context, const EffectBase& effect, ImagePointer piece, float dx,
               float dy)
{
    // The copy keeps the shift, and whatever later filters change in it, with this one piece. It
    // is taken before the index moves on, so the piece sees its own number.
    Render::RenderObjectContext copy(context);
    copy.view.positionX += dx;
    copy.view.positionY += dy;
    ImagePointer result = copy.applyFilterEffects(std::move(piece), &effect, &context);
    copy.outputVideo(std::move(result));
    ++context.index;
}

} // namespace

// ---- "画像ループ"

ImageLoop::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_image_loop");
}

ImageLoop::ImageLoop() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"配置") {}

ImagePointer ImageLoop::repeat(Media::ResourceBuffer& image, uint32_t cx, uint32_t cy, float du, float dv)
{
    CommonResource& shared = *resource;
    // The shift is in image widths and heights, not pixels: an offset of 50 on an image 200 wide
    // gives 0.25.
    const float shift[2] = {du, dv};
    shared.shaderList->setConstants(shift, sizeof(shift));
    ShaderFilter::bindPixelSampler(SamplerLoop);
    const uint32_t limit = Media::ResourceBuffer::MaxSide;
    ImagePointer output = ShaderFilter::newImage(std::min(cx * image.width, limit), std::min(cy * image.height, limit));
    shared.shader.drawTextureWithConstants(*output, image, shared.shaderList->constantBuffer);
    return output;
}

ImagePointer ImageLoop::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // An empty image goes back before index and count are touched.
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource)
        throw System::Exception::message("Effect::ImageLoop::filterVideo", "common resource not created.");
    const int32_t cx = ShaderFilter::clampedInt(countX, context), cy = ShaderFilter::clampedInt(countY, context);
    const uint32_t w = image->width, h = image->height;
    const float du = float(ShaderFilter::clampedValue(offsetX, context)) / float(w);
    const float dv = float(ShaderFilter::clampedValue(offsetY, context)) / float(h);
    if (!individual.value)
        return repeat(*image, uint32_t(cx), uint32_t(cy), du, dv);

    // Makes room for one index per piece: in a 3 x 2 grid, index 2 becomes 12 and its pieces take
    // 12 to 17.
    context.index *= cx * cy;
    context.count *= cx * cy;
    // The shifted tile, drawn once and copied per piece.
    const ImagePointer tile = repeat(*image, 1, 1, du, dv);
    // From here only the tile is needed; w and h were read beforehand.
    image.reset();
    // Offsets are centred on the object: three columns 100 wide sit at -100, 0 and 100, two at -50
    // and 50.
    for (int32_t i = 0; i < cy; ++i)
        for (int32_t j = 0; j < cx; ++j)
            drawPiece(context, *this, tile->clone(), (float(j) - float(cx - 1) * 0.5f) * float(w),
                      (float(i) - float(cy - 1) * 0.5f) * float(h));
    context.divided = 1;
    context.localBox = 1;
    context.outputAnchor(cx * int32_t(w), cy * int32_t(h));
    return nullptr;
}

// ---- "オブジェクト分割"

ObjectDivide::ObjectDivide() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"配置") {}

ImagePointer ObjectDivide::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    const int32_t nx = ShaderFilter::clampedInt(countX, context), ny = ShaderFilter::clampedInt(countY, context);
    const int64_t w = image->width, h = image->height;
    context.index *= nx * ny;
    context.count *= nx * ny;
    for (int32_t r = 0; r < ny; ++r)
        for (int32_t c = 0; c < nx; ++c) {
            // Neighbours share a computed edge, so rounding leaves no gap or overlap: 10 pixels in
            // 3 pieces cut at 0, 3, 6 and 10.
            const int64_t y0 = r * h / ny, y1 = (r + 1) * h / ny;
            const int64_t x0 = c * w / nx, x1 = (c + 1) * w / nx;
            if (x1 <= x0 || y1 <= y0) {
                // A piece narrower than a pixel has nothing to draw but
                // still counts.
                ++context.index;
                continue;
            }
            ImagePointer piece = ShaderFilter::newImage(uint32_t(x1 - x0), uint32_t(y1 - y0));
            piece->copyRegion(*image, uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0));
            // The piece's centre relative to the image's centre: columns 0 to 25 of 100 give (25 -
            // 100) / 2 + 0 = -37.5.
            drawPiece(context, *this, std::move(piece), float(double(x1 - x0 - w) * 0.5 + double(x0)),
                      float(double(y1 - y0 - h) * 0.5 + double(y0)));
        }
    context.divided = 1;
    context.localBox = 1;
    context.outputAnchor(int32_t(w), int32_t(h));
    return nullptr;
}

} // namespace Effect
