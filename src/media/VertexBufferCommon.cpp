/*
 * Keeps a CPU array and a GPU buffer together: create makes a new buffer, and update refreshes the
 * existing one or falls back to create.
 */
#include "media/VertexBufferCommon.h"

#include "media/Direct3DService.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "system/Exception.h"

#include <cstring>

namespace Media {

VertexBufferCommon::VertexBufferCommon(uint32_t count, uint32_t stride, uint32_t topology)
    : count(count), stride(stride), topology(topology), vertices(size_t(count) * stride)
{
}

void VertexBufferCommon::create(const void* data, uint32_t vertexCount, uint32_t vertexStride)
{
    count = vertexCount;
    stride = vertexStride;
    size_t bytes = size_t(count) * stride;
    // Null data leaves the owned array as it was; only the GPU buffer is made anew.
    if (data) {
        vertices.resize(bytes);
        std::memcpy(vertices.data(), data, bytes);
    }
    // Dropped before the attempt, so the old buffer is not kept beside the new count and stride.
    buffer.reset();
    Platform::Gpu::Result result = Direct3DService::Get()->device->createBuffer(
        {uint32_t(bytes), Platform::Gpu::Bind::VertexBuffer}, data, &buffer);
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("Direct3DService::Get().device->CreateBuffer",
                                              "Media::VertexBufferCommon::create", result,
                                              Platform::Gpu::resultText(result));
}

void VertexBufferCommon::update()
{
    if (!buffer) {
        create(vertices.data(), count, stride);
        return;
    }
    // The buffer keeps the byte size it was created with; a changed count or stride does not
    // resize it here.
    Direct3DService::Get()->context->updateSubresource(buffer, vertices.data());
}

} // namespace Media
