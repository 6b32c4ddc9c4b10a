#pragma once

#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"

#include <memory>

namespace GpuTest {

// What `read(mapped)` makes of a GPU image: the image is copied into a
// staging texture of its size and format, the only kind the CPU may map,
// which stays mapped while `read` runs.
template <class Read>
auto readStagingCopy(const Media::ResourceBuffer& image, Read read)
{
    Platform::Gpu::Texture2DDesc desc;
    desc.width = image.width;
    desc.height = image.height;
    desc.format = image.format;
    desc.usage = Platform::Gpu::Usage::Staging;
    std::shared_ptr<Platform::Gpu::Texture> staging;
    auto* d3d = Media::Direct3DService::Get();
    d3d->device->createTexture2D(desc, nullptr, &staging);
    d3d->context->copyResource(staging, image.texture);
    Platform::Gpu::MappedSubresource mapped;
    d3d->context->map(staging, &mapped);
    auto result = read(mapped);
    d3d->context->unmap(staging);
    return result;
}

} // namespace GpuTest
