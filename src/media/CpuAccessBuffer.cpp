/*
 * Creates a staging texture and gives scoped access to its memory. Constructing a MapScope maps
 * the texture and destroying it unmaps it, so pointers from data() are valid only within the
 * scope. The Direct3D service must exist throughout.
 */
#include "media/CpuAccessBuffer.h"

#include "media/Direct3DService.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "system/Exception.h"

namespace Media {

CpuAccessBuffer::CpuAccessBuffer(uint32_t width, uint32_t height, uint32_t format)
{
    Platform::Gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.usage = Platform::Gpu::Usage::Staging;
    Platform::Gpu::Result result = Direct3DService::Get()->device->createTexture2D(desc, nullptr, &texture);
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("Direct3DService::Get().device->CreateTexture2D",
                                              "Media::CpuAccessBuffer::CpuAccessBuffer", result,
                                              Platform::Gpu::resultText(result));
}

CpuAccessBuffer::MapScope::MapScope(CpuAccessBuffer& buffer) : buffer(&buffer)
{
    Platform::Gpu::Result result = Direct3DService::Get()->context->map(buffer.texture, &mapped);
    // When this throws, the destructor does not run, so a texture that was not mapped is not
    // unmapped.
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("Direct3D.context->Map", "Media::CpuAccessBuffer::MapScope", result,
                                              Platform::Gpu::resultText(result));
}

CpuAccessBuffer::MapScope::~MapScope()
{
    // The scope holds a plain pointer, so the CpuAccessBuffer must outlive it.
    Direct3DService::Get()->context->unmap(buffer->texture);
}

} // namespace Media
