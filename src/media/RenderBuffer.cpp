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

#include <cstring>

namespace Format = Platform::Gpu::Format;

namespace Media {

namespace {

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
    if (throughUnorderedAccess) {
        image->createUnorderedAccessView();
        Direct3DService::Get()->context->clearUnorderedAccessViewFloat(image->unorderedAccessView, clear);
    } else {
        image->clear(clear);
    }
    return image;
}

} // namespace

RenderBuffer::RenderBuffer() : RenderBuffer(Direct3DService::Get()->pixelFormat, {1, 0}) {}

RenderBuffer::RenderBuffer(uint32_t f, SampleDesc sample) : Direct3D(Direct3DService::Get()), format(f), sampleDesc(sample)
{
}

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
    unorderedAccessView.reset();
    shaderResourceView.reset();
    renderTargetView.reset();
    texture.reset();
    shadowBuffers.clear();
    lights.clear();
}

void RenderBuffer::createTexture2D(int32_t w, int32_t h)
{
    if (texture && w == width && h == height)
        return;
    width = w;
    height = h;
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
    if (!workBuffer)
        workBuffer = auxiliary(uint32_t(width), uint32_t(height), format, zero, false);
    return *workBuffer;
}

ResourceBuffer& RenderBuffer::getShadowBuffer(size_t index)
{
    std::unique_ptr<ResourceBuffer>& slot = shadowBuffers.at(index);
    const float one[4] = {1, 1, 1, 1};
    uint32_t side = uint32_t(Direct3D->shadowBufferSize);
    if (!slot)
        slot = auxiliary(side, side, 16, one, true);
    return *slot;
}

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

CpuAccessBuffer& RenderBuffer::staging()
{
    if (!staging_ || stagingWidth_ != width || stagingHeight_ != height || stagingFormat_ != format) {
        staging_.reset();
        staging_ = std::make_unique<CpuAccessBuffer>(uint32_t(width), uint32_t(height), format);
        stagingWidth_ = width;
        stagingHeight_ = height;
        stagingFormat_ = format;
    }
    return *staging_;
}

RenderBuffer& RenderBuffer::conversionTarget(uint32_t targetFormat)
{
    if (!conversion_ || conversion_->format != targetFormat || conversion_->width != width ||
        conversion_->height != height) {
        conversion_.reset();
        auto target = std::make_unique<RenderBuffer>(targetFormat, SampleDesc{1, 0});
        target->createTexture2D(width, height);
        conversion_ = std::move(target);
    }
    return *conversion_;
}

std::shared_ptr<ImageBuffer> RenderBuffer::readImageBuffer()
{
    CpuAccessBuffer& staging = this->staging();
    Direct3D->context->copyResource(staging.texture, texture);
    CpuAccessBuffer::MapScope mapped(staging);
    if (!readBackImages_)
        readBackImages_ = ImageBufferPool::create();
    std::shared_ptr<ImageBuffer> image = readBackImages_->take(format);
    image->allocate(uint32_t(width), uint32_t(height), mapped.rowPitch());
    std::memcpy(image->data(), mapped.data(), size_t(mapped.rowPitch()) * uint32_t(height));
    return image;
}

std::shared_ptr<ImageBuffer> RenderBuffer::createImageBuffer(uint32_t target, bool straightAlpha)
{
    if (target == Format::YUY2 || target == Format::R16G16B16A16_SNORM)
        return ResourceConvert::convert(*this, target);
    uint32_t shader = Shader::Copy;
    if (target == Format::R8G8B8A8_UNORM || target == Format::B8G8R8A8_UNORM)
        shader = straightAlpha ? Shader::Unpremultiply : Shader::ClampToAlpha;
    else if (target == Format::B8G8R8X8_UNORM)
        shader = Shader::Opaque;
    RenderBuffer& temporary = conversionTarget(target);
    shaderList("Media::RenderBuffer::createImageBuffer")
        .pixelShaders[shader]
        .drawViewToRenderBuffer(temporary, createShaderResourceView());
    return temporary.readImageBuffer();
}

void RenderBuffer::copyToRGBA(void* destination)
{
    if (format != Format::R8G8B8A8_UNORM && format != Format::B8G8R8A8_UNORM)
        throw System::Exception::message("Media::RenderBuffer::copyToRGBA", "invalid pixel format.");
    CpuAccessBuffer& staging = this->staging();
    Direct3D->context->copyResource(staging.texture, texture);
    CpuAccessBuffer::MapScope mapped(staging);
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out + size_t(y) * width * 4, mapped.data() + size_t(y) * mapped.rowPitch(), size_t(width) * 4);
}

} // namespace Media
