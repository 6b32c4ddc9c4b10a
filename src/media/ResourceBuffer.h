#pragma once

#include "media/Direct3DService.h"
#include "media/RenderTargetSurface.h"
#include "shader/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Platform::Gpu {
class Texture;
class View;
struct SubresourceData;
} // namespace Platform::Gpu

namespace Media {

class ImageBuffer;

// A colour-space choice for YUV sources: {colour-space number (0: by
// height), range flag (0 limited)}.
struct ColorSpaceChoice {
    int32_t colorSpace = 0;
    int32_t fullRange = 0;
};

// The GPU image every effect passes around: one texture of a size and DXGI
// format with its views, made on first use. Sides set by the constructors
// are at most MaxSide.
class ResourceBuffer : public Resource::ShaderResource, public Resource::ShaderStateResource {
public:
    static constexpr uint32_t MaxSide = 16384;

    ResourceBuffer(uint32_t width, uint32_t height);
    ResourceBuffer(uint32_t width, uint32_t height, uint32_t format);
    ~ResourceBuffer();

    ResourceBuffer(const ResourceBuffer&) = delete;
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;

    static std::unique_ptr<ResourceBuffer> createWithFormat(uint32_t width, uint32_t height, uint32_t format);
    // The CPU image in the service's pixel format: uploaded as it is in
    // that format, converted on the GPU otherwise.
    static std::unique_ptr<ResourceBuffer> ResourceBufferFromImage(const ImageBuffer& image,
                                                                   ColorSpaceChoice choice = {});

    void uploadImage(const ImageBuffer& image);
    void clear(const float color[4]);
    void clearRect(const float color[4], int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The source's rectangle to (0, 0) of this image; nothing when the
    // rectangle leaves the source or is larger than this image.
    void copyRegion(ResourceBuffer& source, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    std::unique_ptr<ResourceBuffer> clone() const;
    // A buffer showing this one's texture until either of them is next
    // written, which first gives the writer a copy of its own: the image
    // cache hands out its images this way instead of copying them every
    // frame. Copies like clone() when this buffer's texture was not made here.
    std::unique_ptr<ResourceBuffer> share() const;
    // Gives this buffer a texture of its own when it shares one; every
    // write path calls it, and so must code that hands the texture out to
    // be written.
    void ownTexture();
    // A storage view for passes that only read the image. Unlike
    // createUnorderedAccessView it keeps a shared texture shared.
    const std::shared_ptr<Platform::Gpu::View>& readStorageView();
    // Exchanges the two buffers' textures and views; sizes and formats
    // stay, so both must match.
    void swapTexture(ResourceBuffer& other);
    std::unique_ptr<ResourceBuffer> createCropped(uint32_t width, uint32_t height, int32_t x, int32_t y);
    void copyFromRGBA(uint32_t format, const void* pixels, uint32_t width, uint32_t height);

    void createShaderResourceView();
    void createRenderTargetView();
    void createUnorderedAccessView();
    void createTexture2D(const Platform::Gpu::SubresourceData* initialData = nullptr);
    void releaseResource();

    // Drawing into the image from the 2D layer: its size, format and where
    // the painted rows go.
    RenderTargetSurface getSurface();

    Direct3DService* Direct3D;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    std::shared_ptr<Platform::Gpu::Texture> texture;
    std::shared_ptr<Platform::Gpu::View> renderTargetView;
    std::shared_ptr<Platform::Gpu::View> shaderResourceView;
    std::shared_ptr<Platform::Gpu::View> unorderedAccessView;

private:
    void resetViews();

    // Held by every buffer showing `texture`, so more than one holder means
    // the texture is shared. Assigned on the buffer's own thread only;
    // share() from other threads just copies it, which its counts allow.
    std::shared_ptr<const void> textureHolders_;
    std::shared_ptr<Platform::Gpu::View> readStorageView_;
};

} // namespace Media
