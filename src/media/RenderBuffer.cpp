/*
 * Holds one frame's texture together with its views, the auxiliary images drawn alongside it and
 * the means to read it back. createTexture2D() must run first; views and auxiliary images then
 * appear on first use. A read-back copies the texture, after a conversion draw if another format
 * is wanted, into a reusable staging image and returns a PendingReadBack whose finish() delivers
 * the rows. Staging images are shared by reference count, so several read-backs can be pending at
 * once.
 */
#include "media/RenderBuffer.h"

#include "media/CpuAccessBuffer.h"
#include "media/ImageBuffer.h"
#include "media/ImageBufferPool.h"
#include "media/ResourceConvert.h"
#include "platform/gpu/Types.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <atomic>
#include <cstring>

namespace Format = Platform::Gpu::Format;

namespace Media {

namespace {

// Turns a failed GPU result into an exception naming the call and the method, so code after it can
// rely on the created object.
void check(Platform::Gpu::Result result, const char* call, const char* place)
{
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError(call, place, result, Platform::Gpu::resultText(result));
}

Shader::ShaderList& shaderList(const char* place)
{
    Resource::ShaderResource shaders;
    if (!shaders.shaderList)
        throw System::Exception::message(place, "shader list not available.");
    return *shaders.shaderList;
}

// A new auxiliary image of the frame's size (or `side` square), cleared.
std::unique_ptr<ResourceBuffer> auxiliary(uint32_t width, uint32_t height, uint32_t format, const float clear[4],
                                          bool throughUnorderedAccess)
{
    auto image = ResourceBuffer::createWithFormat(width, height, format);
    // Clearing through unordered access also creates that view, which stays with the image for
    // later compute writes.
    if (throughUnorderedAccess) {
        image->createUnorderedAccessView();
        Direct3DService::Get()->context->clearUnorderedAccessViewFloat(image->unorderedAccessView, clear);
    } else {
        image->clear(clear);
    }
    return image;
}

} // namespace

// By default a frame has the device's pixel format and a single sample, the combination that
// createTexture2D() gives every binding.
RenderBuffer::RenderBuffer() : RenderBuffer(Direct3DService::Get()->pixelFormat, {1, 0}) {}

// Allocates nothing on the GPU; the texture comes with createTexture2D().
RenderBuffer::RenderBuffer(uint32_t f, SampleDesc sample) : Direct3D(Direct3DService::Get()), format(f), sampleDesc(sample)
{
}

// Drops what belongs to one frame's content but keeps the texture, its views, the staging images
// and the conversion target for reuse. The next getter call makes a freshly cleared image. The
// shadow slots themselves go too, so they must be added again before getShadowBuffer() is called.
void RenderBuffer::releaseFrameState()
{
    cameraDepthBuffer.reset();
    workBuffer.reset();
    cameraDepthBuffer2.reset();
    cameraGeometryBuffer.reset();
    cameraGeometryBuffer2.reset();
    lights.clear();
    shadowBuffers.clear();
}

RenderBuffer::~RenderBuffer()
{
    // The views go before the texture they refer to.
    unorderedAccessView.reset();
    shaderResourceView.reset();
    renderTargetView.reset();
    texture.reset();
    shadowBuffers.clear();
    lights.clear();
}

void RenderBuffer::createTexture2D(int32_t w, int32_t h)
{
    // An unchanged size keeps the texture with its old contents, so callers that need an empty
    // frame must clear it. Testing `texture` as well makes a call after a failed creation try
    // again, although the size was already stored.
    if (texture && w == width && h == height)
        return;
    width = w;
    height = h;
    // The views refer to the old texture; left in place, the lazy creators below would go on
    // returning them.
    unorderedAccessView.reset();
    shaderResourceView.reset();
    renderTargetView.reset();
    texture.reset();
    Platform::Gpu::Texture2DDesc desc;
    desc.width = uint32_t(w);
    desc.height = uint32_t(h);
    desc.format = format;
    desc.sampleCount = sampleDesc.count;
    desc.bindFlags = Platform::Gpu::Bind::RenderTarget;
    // A multisampled texture can only be a render target. Single-sampled ones can also be read by
    // shaders, but unordered access is added only for the device's own pixel format, so
    // createUnorderedAccessView() depends on both conditions.
    if (sampleDesc.count == 1) {
        desc.bindFlags |= Platform::Gpu::Bind::ShaderResource;
        if (format == Direct3D->pixelFormat)
            desc.bindFlags |= Platform::Gpu::Bind::UnorderedAccess;
    }
    check(Direct3D->device->createTexture2D(desc, nullptr, &texture), "Direct3D.device->CreateTexture2D",
          "Media::RenderBuffer::createTexture2D");
}

void RenderBuffer::createRenderTargetView()
{
    check(Direct3D->device->createRenderTargetView(texture, &renderTargetView),
          "Direct3D.device->CreateRenderTargetView", "Media::RenderBuffer::createRenderTargetView");
}

// The view is made once and kept until the texture is replaced; the returned reference is to the
// member, so it changes with it.
const std::shared_ptr<Platform::Gpu::View>& RenderBuffer::createShaderResourceView()
{
    if (!shaderResourceView)
        check(Direct3D->device->createShaderResourceView(texture, &shaderResourceView),
              "Direct3D.device->CreateShaderResourceView", "Media::RenderBuffer::createShaderResourceView");
    return shaderResourceView;
}

const std::shared_ptr<Platform::Gpu::View>& RenderBuffer::createUnorderedAccessView()
{
    if (!unorderedAccessView)
        check(Direct3D->device->createUnorderedAccessView(texture, &unorderedAccessView),
              "Direct3D.device->CreateUnorderedAccessView", "Media::RenderBuffer::createUnorderedAccessView");
    return unorderedAccessView;
}

// Made at the frame's size on first use and cleared to zero only then; later calls return it with
// whatever has been written since.
ResourceBuffer& RenderBuffer::getCameraDepthBuffer()
{
    const float zero[4] = {0, 0, 0, 0};
    if (!cameraDepthBuffer)
        cameraDepthBuffer = auxiliary(uint32_t(width), uint32_t(height), 41, zero, true);
    return *cameraDepthBuffer;
}

ResourceBuffer& RenderBuffer::getCameraDepthBuffer2()
{
    const float zero[4] = {0, 0, 0, 0};
    if (!cameraDepthBuffer2)
        cameraDepthBuffer2 = auxiliary(uint32_t(width), uint32_t(height), 41, zero, true);
    return *cameraDepthBuffer2;
}

ResourceBuffer& RenderBuffer::getCameraGeometryBuffer()
{
    // Texels that nothing has drawn keep -1 in the fourth channel, which tells them apart from a
    // plain zero clear.
    const float empty[4] = {0, 0, 0, -1};
    if (!cameraGeometryBuffer)
        cameraGeometryBuffer = auxiliary(uint32_t(width), uint32_t(height), 10, empty, false);
    return *cameraGeometryBuffer;
}

ResourceBuffer& RenderBuffer::getCameraGeometryBuffer2()
{
    const float empty[4] = {0, 0, 0, -1};
    if (!cameraGeometryBuffer2)
        cameraGeometryBuffer2 = auxiliary(uint32_t(width), uint32_t(height), 10, empty, false);
    return *cameraGeometryBuffer2;
}

ResourceBuffer& RenderBuffer::getWorkBuffer()
{
    const float zero[4] = {0, 0, 0, 0};
    // Uses the frame's own format, so texels can pass between the two without conversion.
    if (!workBuffer)
        workBuffer = auxiliary(uint32_t(width), uint32_t(height), format, zero, false);
    return *workBuffer;
}

ResourceBuffer& RenderBuffer::getShadowBuffer(size_t index)
{
    // at() throws for an index without a slot; this method fills slots but never adds one.
    std::unique_ptr<ResourceBuffer>& slot = shadowBuffers.at(index);
    const float one[4] = {1, 1, 1, 1};
    uint32_t side = uint32_t(Direct3D->shadowBufferSize);
    // The side length counts only when the image is made, so a changed shadowBufferSize takes
    // effect after releaseFrameState().
    if (!slot)
        slot = auxiliary(side, side, 16, one, true);
    return *slot;
}

// Copies the texture as it is only when the caller allows it and the formats agree; otherwise the
// Opaque shader draws it into the new image, which converts the format.
std::unique_ptr<ResourceBuffer> RenderBuffer::createResourceBuffer(bool directCopy)
{
    auto image = std::make_unique<ResourceBuffer>(uint32_t(width), uint32_t(height));
    if (directCopy && format == image->format)
        Direct3D->context->copyResource(image->texture, texture);
    else
        shaderList("Media::RenderBuffer::createResourceBuffer")
            .pixelShaders[Shader::Opaque]
            .drawRenderBufferToResource(*image, *this);
    return image;
}

// Finds a staging image nobody else is using, or makes one. A use count of 1 means only the list
// holds it; the returned reference raises the count to 2, so it is not handed out again until the
// read-back drops it.
std::shared_ptr<CpuAccessBuffer> RenderBuffer::freeStaging()
{
    // Staging images must match the texture for copyResource(). Clearing the list does not disturb
    // pending read-backs, which hold references of their own.
    if (stagingWidth_ != width || stagingHeight_ != height || stagingFormat_ != format) {
        stagings_.clear();
        stagingWidth_ = width;
        stagingHeight_ = height;
        stagingFormat_ = format;
    }
    for (const auto& staging : stagings_) {
        if (staging.use_count() == 1) {
            // Pairs with the release of the last other reference, so that
            // its reads of the rows come before the next copy into them.
            std::atomic_thread_fence(std::memory_order_acquire);
            return staging;
        }
    }
    auto staging = std::make_shared<CpuAccessBuffer>(uint32_t(width), uint32_t(height), format);
    // When the list is full, the extra image is not kept and is freed with its last reference.
    if (stagings_.size() < StagingKept)
        stagings_.push_back(staging);
    return staging;
}

RenderBuffer& RenderBuffer::conversionTarget(uint32_t targetFormat, int32_t targetWidth, int32_t targetHeight)
{
    if (!conversion_ || conversion_->format != targetFormat || conversion_->width != targetWidth ||
        conversion_->height != targetHeight) {
        // The old target is released before the new one is allocated, so both never take memory
        // together. The member is set only once the texture exists, so a failure leaves it empty
        // and the next call starts afresh.
        conversion_.reset();
        auto target = std::make_unique<RenderBuffer>(targetFormat, SampleDesc{1, 0});
        target->createTexture2D(targetWidth, targetHeight);
        conversion_ = std::move(target);
    }
    return *conversion_;
}

PendingReadBack RenderBuffer::beginReadBack(uint32_t imageFormat, uint32_t imageWidth, uint32_t rowBytes)
{
    std::shared_ptr<CpuAccessBuffer> staging = freeStaging();
    Direct3D->context->copyResource(staging->texture, texture);
    // The device starts on the frame now rather than when it is mapped.
    Direct3D->context->flush();
    if (!readBackImages_)
        readBackImages_ = ImageBufferPool::create();
    // Format 0 means the texture's own format and size, copied as one block with the staging
    // pitch. Otherwise the caller describes the image by format, width and bytes per row, and only
    // the height is taken from this frame.
    if (imageFormat == 0)
        return PendingReadBack(std::move(staging), readBackImages_, format, uint32_t(width), uint32_t(height),
                               PendingReadBack::Pitch::Staging, 0);
    return PendingReadBack(std::move(staging), readBackImages_, imageFormat, imageWidth, uint32_t(height),
                           PendingReadBack::Pitch::Default, rowBytes);
}

// Blocks until the GPU has finished the copy, as nothing comes between issuing and waiting.
std::shared_ptr<ImageBuffer> RenderBuffer::readImageBuffer()
{
    return beginReadBack().finish();
}

// Issues the conversion and the copy without waiting. Two formats go to ResourceConvert; the rest
// are drawn with a shader chosen by target. `straightAlpha` matters only for the two 8-bit formats
// with alpha, where it selects Unpremultiply instead of ClampToAlpha.
PendingReadBack RenderBuffer::beginImageBuffer(uint32_t target, bool straightAlpha)
{
    if (target == Format::YUY2 || target == Format::R16G16B16A16_SNORM)
        return ResourceConvert::beginConvert(*this, target);
    uint32_t shader = Shader::Copy;
    if (target == Format::R8G8B8A8_UNORM || target == Format::B8G8R8A8_UNORM)
        shader = straightAlpha ? Shader::Unpremultiply : Shader::ClampToAlpha;
    else if (target == Format::B8G8R8X8_UNORM)
        shader = Shader::Opaque;
    RenderBuffer& temporary = conversionTarget(target, width, height);
    shaderList("Media::RenderBuffer::createImageBuffer")
        .pixelShaders[shader]
        .drawViewToRenderBuffer(temporary, createShaderResourceView());
    // The staging image and pool belong to the conversion target, and the result shares their
    // ownership, so it stays valid if that target is later replaced.
    return temporary.beginReadBack();
}

std::shared_ptr<ImageBuffer> RenderBuffer::createImageBuffer(uint32_t target, bool straightAlpha)
{
    return beginImageBuffer(target, straightAlpha).finish();
}

// Writes rows without padding, so `destination` needs width * height * 4 bytes. With a width of
// 100, each row puts down 400 bytes even if the staging rows lie 512 apart. The channels keep the
// texture's order.
void RenderBuffer::copyToRGBA(void* destination)
{
    if (format != Format::R8G8B8A8_UNORM && format != Format::B8G8R8A8_UNORM)
        throw System::Exception::message("Media::RenderBuffer::copyToRGBA", "invalid pixel format.");
    std::shared_ptr<CpuAccessBuffer> staging = freeStaging();
    Direct3D->context->copyResource(staging->texture, texture);
    CpuAccessBuffer::MapScope mapped(*staging);
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out + size_t(y) * width * 4, mapped.data() + size_t(y) * mapped.rowPitch(), size_t(width) * 4);
}

} // namespace Media
