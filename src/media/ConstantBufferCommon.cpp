/*
 * Creates constant buffers on the service's device and turns a failed result into an exception;
 * the Direct3D service must exist by then.
 */
#include "media/ConstantBufferCommon.h"

#include "media/Direct3DService.h"
#include "platform/gpu/Device.h"
#include "system/Exception.h"

namespace Media {

void ConstantBufferCommon::create(std::shared_ptr<Platform::Gpu::Buffer>& buffer, const void* data, uint32_t size)
{
    // The old buffer is let go before the new one is made, so a failure does not leave the caller
    // with it.
    buffer.reset();
    Platform::Gpu::Result result = Direct3DService::Get()->device->createBuffer(
        {size, Platform::Gpu::Bind::ConstantBuffer}, data, &buffer);
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("Direct3DService::Get().device->CreateBuffer",
                                              "Media::ConstantBufferCommon::create", result,
                                              Platform::Gpu::resultText(result));
}

} // namespace Media
