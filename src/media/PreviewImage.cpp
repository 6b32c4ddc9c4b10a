/*
 * Draws a frame into a temporary 8-bit texture, reads it back through a staging image and stores
 * the rows in `image` under the mutex.
 */
#include "media/PreviewImage.h"

#include "media/CpuAccessBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/gpu/Types.h"
#include "platform/gpu/Context.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <cstring>

namespace Format = Platform::Gpu::Format;

namespace Media {

void PreviewImage::setImage(RenderBuffer& buffer)
{
    if (!shaderList)
        throw System::Exception::message("Media::PreviewImage::setImage", "shader list not available.");
    std::unique_ptr<ResourceBuffer> resolved;
    std::shared_ptr<Platform::Gpu::View> source;
    // Only single-sampled frames are created with shader-resource binding; others take their view
    // from a separate ResourceBuffer, which `resolved` keeps alive through the draw.
    if (buffer.sampleDesc.count == 1) {
        source = buffer.createShaderResourceView();
    } else {
        resolved = buffer.createResourceBuffer(true);
        if (!resolved->shaderResourceView)
            resolved->createShaderResourceView();
        source = resolved->shaderResourceView;
    }
    RenderBuffer frame(Format::R8G8B8A8_UNORM, {1, 0});
    frame.createTexture2D(buffer.width, buffer.height);
    shaderList->pixelShaders[Shader::Copy].drawViewToRenderBuffer(frame, source);
    CpuAccessBuffer staging(uint32_t(buffer.width), uint32_t(buffer.height), Format::R8G8B8A8_UNORM);
    Direct3D->context->copyResource(staging.texture, frame.texture);
    CpuAccessBuffer::MapScope mapped(staging);
    // Locked only after the mapping, so painters wait for the allocation and the row copy but not
    // for the GPU.
    std::lock_guard lock(mutex);
    // Taking over the staging pitch allows one block copy: a pitch of 7680 and 1080 rows make
    // 8,294,400 bytes.
    image.allocate(uint32_t(buffer.width), uint32_t(buffer.height), mapped.rowPitch());
    std::memcpy(image.data(), mapped.data(), size_t(mapped.rowPitch()) * uint32_t(buffer.height));
}

} // namespace Media
