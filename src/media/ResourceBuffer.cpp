/*
 * Holds a GPU texture with its size, format and views, and fills, copies, crops and shares it.
 * share() hands the same texture to a second buffer without copying; textureHolders_ counts the
 * buffers that hold it. Creating a render target or unordered access view, copying a region in and
 * getSurface() first call ownTexture(), which gives the buffer a texture of its own if others hold
 * the present one. Views are made on demand and belong to one texture, so they are dropped when it
 * is replaced.
 */
#include "media/ResourceBuffer.h"

#include "media/ImageBuffer.h"
#include "media/ResourceConvert.h"
#include "platform/gpu/Types.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "system/Exception.h"

#include <algorithm>

namespace Format = Platform::Gpu::Format;

namespace Media {

namespace {

// Throws on a failed device result, naming the call and the method it was made in.
void check(Platform::Gpu::Result result, const char* call, const char* place)
{
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError(call, place, result, Platform::Gpu::resultText(result));
}

} // namespace

ResourceBuffer::ResourceBuffer(uint32_t w, uint32_t h) : ResourceBuffer(w, h, Direct3DService::Get()->pixelFormat) {}

ResourceBuffer::ResourceBuffer(uint32_t w, uint32_t h, uint32_t f)
    : Direct3D(Direct3DService::Get()), width(std::min(w, MaxSide)), height(std::min(h, MaxSide)), format(f)
{
    // A size of 0 x 0 makes no texture. share(), ResourceBufferFromImage() and copyFromRGBA() rely
    // on such an empty buffer, which they fill afterwards.
    if (width != 0 || height != 0)
        createTexture2D();
}

ResourceBuffer::~ResourceBuffer()
{
    releaseResource();
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::createWithFormat(uint32_t w, uint32_t h, uint32_t f)
{
    return std::make_unique<ResourceBuffer>(w, h, f);
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::ResourceBufferFromImage(const ImageBuffer& image,
                                                                        ColorSpaceChoice choice)
{
    auto buffer = std::make_unique<ResourceBuffer>(0, 0);
    // An image already in the device's pixel format is uploaded as it is; others go through the
    // conversion, which fills the still empty buffer.
    if (image.format == buffer->Direct3D->pixelFormat)
        buffer->uploadImage(image);
    else
        ResourceConvert::convert(image, *buffer, choice);
    return buffer;
}

void ResourceBuffer::uploadImage(const ImageBuffer& image)
{
    releaseResource();
    width = image.width;
    height = image.height;
    // G8R8_G8B8 packs two pixels into four bytes just as YUY2 does, so the bytes go up unchanged:
    // Y is read as green, U as red and V as blue.
    format = image.format == Format::YUY2 ? Format::G8R8_G8B8_UNORM : image.format;
    Platform::Gpu::SubresourceData init{image.data(), image.pitch, image.size()};
    createTexture2D(&init);
}

void ResourceBuffer::clear(const float color[4])
{
    if (!renderTargetView)
        createRenderTargetView();
    Direct3D->context->clearRenderTargetView(renderTargetView, color);
}

void ResourceBuffer::clearRect(const float color[4], int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (left >= right || top >= bottom)
        return;
    if (!renderTargetView)
        createRenderTargetView();
    Platform::Gpu::Rect rect{left, top, right, bottom};
    Direct3D->context->clearView(renderTargetView, color, &rect, 1);
}

void ResourceBuffer::copyRegion(ResourceBuffer& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    // The sums are made in 64 bits: in 32 bits, x = 4294967295 with w = 2 would wrap to 1 and
    // pass. A region that does not fit is not trimmed; nothing is copied at all.
    if (uint64_t(x) + w > source.width || uint64_t(y) + h > source.height || w > width || h > height)
        return;
    // Called before the write, so that buffers sharing this texture keep their old pixels. The
    // region lands in the top left corner.
    ownTexture();
    Platform::Gpu::Box box{x, y, 0, x + w, y + h, 1};
    Direct3D->context->copySubresourceRegion(texture, 0, 0, source.texture, &box);
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::clone() const
{
    auto copy = std::make_unique<ResourceBuffer>(width, height);
    Direct3D->context->copyResource(copy->texture, texture);
    return copy;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::share() const
{
    if (!texture || !textureHolders_)
        return clone();
    // Made empty so that no texture is allocated, then given this one. Copying textureHolders_
    // raises the count from 1 to 2. The views are not passed on; the new buffer makes its own when
    // needed.
    auto shared = std::make_unique<ResourceBuffer>(0, 0, format);
    shared->width = width;
    shared->height = height;
    shared->texture = texture;
    shared->textureHolders_ = textureHolders_;
    return shared;
}

// If two buffers share a texture, the first to call this gets a copy and a count of its own. The
// old count falls back to 1, so the other buffer later keeps the original without copying.
void ResourceBuffer::ownTexture()
{
    if (!texture || textureHolders_.use_count() <= 1)
        return;
    // The local reference keeps the old texture alive as the source of the copy, while
    // createTexture2D() replaces the member. The views go because they still point at the old
    // texture.
    std::shared_ptr<Platform::Gpu::Texture> shared = std::move(texture);
    resetViews();
    createTexture2D();
    Direct3D->context->copyResource(texture, shared);
}

// Unlike createUnorderedAccessView(), this does not call ownTexture(), so the view may lie on a
// shared texture. Use it for reading only: a write through it would show in the other buffers that
// hold the texture.
const std::shared_ptr<Platform::Gpu::View>& ResourceBuffer::readStorageView()
{
    if (unorderedAccessView)
        return unorderedAccessView;
    if (!readStorageView_)
        check(Direct3D->device->createUnorderedAccessView(texture, &readStorageView_),
              "Direct3D.device->CreateUnorderedAccessView", "Media::ResourceBuffer::readStorageView");
    return readStorageView_;
}

// The holder count and the views move along with their texture. Width, height and format stay
// where they are, so both buffers must agree on them.
void ResourceBuffer::swapTexture(ResourceBuffer& other)
{
    std::swap(texture, other.texture);
    std::swap(textureHolders_, other.textureHolders_);
    std::swap(shaderResourceView, other.shaderResourceView);
    std::swap(renderTargetView, other.renderTargetView);
    std::swap(unorderedAccessView, other.unorderedAccessView);
    std::swap(readStorageView_, other.readStorageView_);
}

void ResourceBuffer::resetViews()
{
    unorderedAccessView.reset();
    renderTargetView.reset();
    shaderResourceView.reset();
    readStorageView_.reset();
}

// Places this image at (x, y) in a new w x h buffer. A source 100 wide in a crop 50 wide with x =
// -30 gives left 30, dx 0 and right 80, so columns 30 to 79 land at 0. With x = 20 it gives left
// 0, dx 20 and right 30, so 30 columns land at 20.
std::unique_ptr<ResourceBuffer> ResourceBuffer::createCropped(uint32_t w, uint32_t h, int32_t x, int32_t y)
{
    auto cropped = std::make_unique<ResourceBuffer>(w, h);
    const float transparent[4] = {0, 0, 0, 0};
    // Cleared first because the source may cover only part of the result, or none of it; the rest
    // stays transparent.
    cropped->clear(transparent);
    int64_t left = std::max<int64_t>(0, -int64_t(x)), top = std::max<int64_t>(0, -int64_t(y));
    int64_t dx = std::max<int64_t>(0, x), dy = std::max<int64_t>(0, y);
    // Uses the new buffer's own width, which the constructor may have cut to MaxSide, rather than
    // w.
    int64_t right = std::min<int64_t>(width, left + (int64_t(cropped->width) - dx));
    int64_t bottom = std::min<int64_t>(height, top + (int64_t(cropped->height) - dy));
    if (dx < cropped->width && dy < cropped->height && left < right && top < bottom) {
        Platform::Gpu::Box box{uint32_t(left), uint32_t(top), 0, uint32_t(right), uint32_t(bottom), 1};
        Direct3D->context->copySubresourceRegion(cropped->texture, uint32_t(dx), uint32_t(dy), texture, &box);
    }
    return cropped;
}

void ResourceBuffer::copyFromRGBA(uint32_t f, const void* pixels, uint32_t w, uint32_t h)
{
    constexpr const char* place = "Media::ResourceBuffer::copyFromRGBA";
    // Only a buffer made with size 0 x 0 can be filled this way, and only once. The rows must be
    // packed, 4 bytes to a pixel.
    if (width != 0 || height != 0)
        throw System::Exception::message(place, "already allocated resource buffer.");
    if (f != Format::R8G8B8A8_UNORM && f != Format::B8G8R8A8_UNORM)
        throw System::Exception::message(place, "invalid pixel format.");
    width = w;
    height = h;
    format = f;
    Platform::Gpu::SubresourceData init{pixels, w * 4, w * h * 4};
    createTexture2D(&init);
}

// Reading does not change the pixels, so a shared texture is left shared here.
void ResourceBuffer::createShaderResourceView()
{
    shaderResourceView.reset();
    check(Direct3D->device->createShaderResourceView(texture, &shaderResourceView),
          "Direct3D.device->CreateShaderResourceView", "Media::ResourceBuffer::createShaderResourceView");
}

void ResourceBuffer::createRenderTargetView()
{
    // Has to come before the view is made: it may replace the texture, and the view must point at
    // the one this buffer alone holds.
    ownTexture();
    renderTargetView.reset();
    check(Direct3D->device->createRenderTargetView(texture, &renderTargetView),
          "Direct3D.device->CreateRenderTargetView", "Media::ResourceBuffer::createRenderTargetView");
}

void ResourceBuffer::createUnorderedAccessView()
{
    // Same order as for the render target view, since this view also allows writing.
    ownTexture();
    unorderedAccessView.reset();
    check(Direct3D->device->createUnorderedAccessView(texture, &unorderedAccessView),
          "Direct3D.device->CreateUnorderedAccessView", "Media::ResourceBuffer::createUnorderedAccessView");
}

// Makes a texture of the current width, height and format, so these are set beforehand.
// ownTexture() and uploadImage() drop the old views before they get here.
void ResourceBuffer::createTexture2D(const Platform::Gpu::SubresourceData* initialData)
{
    texture.reset();
    textureHolders_.reset();
    Platform::Gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = Platform::Gpu::Bind::ShaderResource;
    // Other formats can only be read by shaders, so asking for a render target or unordered access
    // view on them fails and throws.
    if (format == Direct3D->pixelFormat || format == Direct3D->maskFormat || format == Format::R32_FLOAT ||
        format == Format::R32G32_FLOAT)
        desc.bindFlags |= Platform::Gpu::Bind::RenderTarget | Platform::Gpu::Bind::UnorderedAccess;
    check(Direct3D->device->createTexture2D(desc, initialData, &texture), "Direct3D.device->CreateTexture2D",
          "Media::ResourceBuffer::createTexture2D");
    // A fresh count of 1 marks this buffer as the sole holder; the old count stays with the
    // buffers that still share the former texture.
    textureHolders_ = std::make_shared<char>();
    readStorageView_.reset();
}

void ResourceBuffer::releaseResource()
{
    resetViews();
    texture.reset();
    textureHolders_.reset();
}

RenderTargetSurface ResourceBuffer::getSurface()
{
    // The upload overwrites the texture, so a shared one is replaced by a copy first.
    ownTexture();
    RenderTargetSurface surface;
    surface.width = width;
    surface.height = height;
    surface.format = format;
    // Held weakly, so a pending upload does not keep the texture alive. If it is gone by then, the
    // rows are dropped.
    std::weak_ptr<Platform::Gpu::Texture> target = texture;
    Direct3DService* service = Direct3D;
    surface.upload = [target, service](const uint8_t* rows, size_t pitch) {
        if (auto t = target.lock())
            service->context->updateSubresource(t, nullptr, rows, uint32_t(pitch));
    };
    return surface;
}

} // namespace Media
