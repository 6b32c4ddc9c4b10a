/*
 * Paints in a QImage in memory and hands the finished pixels to a GPU image through the surface's
 * upload function. A DrawPass takes the factory's drawing lock and attaches the picture to the
 * context; its end() detaches it, uploads and gives the lock back. The picture is cleared once, at
 * construction, so further passes add to what earlier ones painted.
 */
#include "media/RenderTargetDirect3D.h"

#include "media/Direct2DService.h"
#include "media/ResourceBuffer.h"
#include "platform/draw2d/SurfaceFormat.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <memory>

namespace Media {
namespace {

constexpr uint32_t maximumSide = 16384;
constexpr int32_t surfaceRefused = -1;

Platform::Draw2D::Factory& drawingFactory(Direct2DService* service)
{
    return *(service != nullptr ? service : &Direct2DService::Get())->factory;
}

} // namespace

RenderTargetDirect3D::RenderTargetDirect3D(RenderTargetSurface surface) : surface_(std::move(surface))
{
    const QImage::Format format = Platform::Draw2D::surfaceImageFormat(surface_.format);
    // The side limit is checked before the picture is made, so that both sides fit the int that
    // QImage takes. A surface without an upload function is refused too, since its pixels could go
    // nowhere.
    if (format == QImage::Format_Invalid || surface_.width == 0 || surface_.height == 0
        || surface_.width > maximumSide || surface_.height > maximumSide || !surface_.upload) {
        throw System::Exception::hresultError("buffer.As", "Media::ResourceBuffer::getSurface", surfaceRefused,
                                              "the image cannot be drawn on");
    }
    picture_ = QImage(static_cast<int>(surface_.width), static_cast<int>(surface_.height), format);
    if (picture_.isNull())
        throw System::Exception::systemError("Media::ResourceBuffer::getSurface", 12);
    picture_.setDotsPerMeterX(3780); // 96 dpi
    picture_.setDotsPerMeterY(3780);
    // A new QImage holds uninitialised memory, so it is cleared before anything is painted or
    // uploaded.
    picture_.fill(Qt::transparent);
    context_.setAntialiasMode(Platform::Draw2D::AntialiasMode::PerPrimitive);
    context_.setTextAntialiasMode(Platform::Draw2D::TextAntialiasMode::ClearType);
}

RenderTargetDirect3D::RenderTargetDirect3D(ResourceBuffer& buffer) : RenderTargetDirect3D(buffer.getSurface())
{
}

RenderTargetDirect3D::~RenderTargetDirect3D()
{
    context_.setTarget(nullptr);
}

RenderTargetDirect3D::DrawPass::DrawPass(RenderTargetDirect3D& target) : target_(&target)
{
    // The lock comes first because the context is set up under it; endDraw() gives it back.
    drawingFactory(target.direct2D).enter();
    target.context_.setTarget(&target.picture_);
    target.context_.beginDraw();
}

RenderTargetDirect3D::DrawPass::~DrawPass()
{
    if (open_)
        target_->endDraw(false);
}

void RenderTargetDirect3D::DrawPass::end()
{
    if (!open_)
        return;
    // Cleared before endDraw(), so that if the upload throws, the destructor does not end the pass
    // again and leave the lock twice.
    open_ = false;
    target_->endDraw(true);
}

void RenderTargetDirect3D::endDraw(bool upload)
{
    // The drawing's own result is not checked here: a GPU image has nothing
    // to recover.
    context_.endDraw();
    context_.setTarget(nullptr);
    // Gives the lock back on each way out, including an exception from the conversion or the
    // upload, and only after the pixels have been handed over.
    struct Leave {
        Platform::Draw2D::Factory& factory;
        ~Leave() { factory.leave(); }
    } leave{drawingFactory(direct2D)};
    if (!upload)
        return;
    const size_t pixelBytes = Platform::Draw2D::surfaceBytesPerPixel(surface_.format);
    if (Platform::Draw2D::surfaceNeedsConversion(surface_.format)) {
        // The picture stays as painted, so that a further pass draws over it
        // as it would over the image.
        const size_t pitch = pixelBytes * surface_.width;
        // The converted rows are packed without padding: 100 pixels of 8 bytes give a pitch of
        // 800.
        std::unique_ptr<uint8_t[]> rows(new uint8_t[pitch * surface_.height]);
        Platform::Draw2D::convertSurface(picture_, surface_.format, rows.get(), pitch);
        surface_.upload(rows.get(), pitch);
        return;
    }
    // QImage pads its rows to a multiple of 4 bytes, so its own pitch is passed on rather than
    // width times pixel size.
    surface_.upload(picture_.constBits(), static_cast<size_t>(picture_.bytesPerLine()));
}

void RenderTargetDirect3D::drawGeometry(const std::shared_ptr<const Platform::Draw2D::Geometry>& geometry,
                                        const Platform::Draw2D::Brush* fill, float dx, float dy,
                                        const Platform::Draw2D::Brush* stroke, float width,
                                        const Platform::Draw2D::StrokeStyle* style)
{
    if (!geometry)
        throw System::Exception::hresultError("Direct2DService::Get().factory->CreateTransformedGeometry",
                                              "Media::RenderTargetDirect3D::drawGeometry",
                                              Platform::Draw2D::InvalidArgument,
                                              Platform::Draw2D::resultText(Platform::Draw2D::InvalidArgument));
    auto moved = drawingFactory(direct2D).createTransformedGeometry(
        geometry, Platform::Draw2D::Matrix3x2::translation(dx, dy));
    // The stroke is centred on the edge and an opaque fill then covers its inner half, so a width
    // of 4 leaves 2 visible outside the shape.
    if (stroke != nullptr && width > 0)
        context_.drawGeometry(*moved, *stroke, width, style);
    if (fill != nullptr)
        context_.fillGeometry(*moved, *fill);
}

} // namespace Media
