#pragma once

#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

class CpuAccessBuffer;
class ImageBuffer;
class ImageBufferPool;

// One light of a scene, laid out as one "source" record of the lighting
// constants.
struct LightRecord {
    int32_t type = 0;
    float position[3] = {};
    float color[4] = {};
    float range = 0;
    float depth = 0;
    float dummy[2] = {};
};
static_assert(sizeof(LightRecord) == 48);

// The target a frame is rendered into, with the camera scene's auxiliary
// images made on first use, and the read-back of the frame.
class RenderBuffer {
public:
    RenderBuffer();
    RenderBuffer(uint32_t format, SampleDesc sample);
    ~RenderBuffer();

    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    void createTexture2D(int32_t width, int32_t height);
    void createRenderTargetView();
    const std::shared_ptr<Platform::Gpu::View>& createShaderResourceView();
    const std::shared_ptr<Platform::Gpu::View>& createUnorderedAccessView();

    ResourceBuffer& getCameraDepthBuffer();
    ResourceBuffer& getCameraDepthBuffer2();
    ResourceBuffer& getCameraGeometryBuffer();
    ResourceBuffer& getCameraGeometryBuffer2();
    ResourceBuffer& getWorkBuffer();
    ResourceBuffer& getShadowBuffer(size_t index);

    // Drops what a frame made beside the image itself (its lights, shadow
    // maps and the camera scene's images), so that the target starts the
    // next frame as a new one would while keeping its image and read-back
    // buffers, whose pages a new target would pay for afresh.
    void releaseFrameState();

    std::unique_ptr<ResourceBuffer> createResourceBuffer(bool directCopy);
    std::shared_ptr<ImageBuffer> readImageBuffer();
    std::shared_ptr<ImageBuffer> createImageBuffer(uint32_t format, bool straightAlpha);
    // Rows of width x 4 bytes, packed, top row first (formats 28 and 87).
    void copyToRGBA(void* destination);

    Direct3DService* Direct3D;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t format = 0;
    SampleDesc sampleDesc;
    std::shared_ptr<Platform::Gpu::Texture> texture;
    std::shared_ptr<Platform::Gpu::View> renderTargetView;
    std::shared_ptr<Platform::Gpu::View> shaderResourceView;
    std::shared_ptr<Platform::Gpu::View> unorderedAccessView;
    std::unique_ptr<ResourceBuffer> cameraDepthBuffer;
    std::unique_ptr<ResourceBuffer> workBuffer;
    std::unique_ptr<ResourceBuffer> cameraDepthBuffer2;
    std::unique_ptr<ResourceBuffer> cameraGeometryBuffer;
    std::unique_ptr<ResourceBuffer> cameraGeometryBuffer2;
    std::vector<LightRecord> lights;
    std::vector<std::unique_ptr<ResourceBuffer>> shadowBuffers;

private:
    // The staging image and conversion target of the read-backs, kept from
    // one frame to the next while their size and format stay: made anew,
    // every read-back paid for fresh pages. Used by the thread that renders
    // into this target.
    CpuAccessBuffer& staging();
    RenderBuffer& conversionTarget(uint32_t targetFormat);

    std::unique_ptr<CpuAccessBuffer> staging_;
    int32_t stagingWidth_ = 0, stagingHeight_ = 0;
    uint32_t stagingFormat_ = 0;
    std::unique_ptr<RenderBuffer> conversion_;
    // The images read back from this target, reused once their last user
    // has dropped them.
    std::shared_ptr<ImageBufferPool> readBackImages_;
};

} // namespace Media
