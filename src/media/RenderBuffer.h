#pragma once

#include "media/Direct3DService.h"
#include "media/PendingReadBack.h"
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
    // The two read-backs above split in two: the conversion pass and the
    // copy into a staging image are issued (and submitted) now, the wait
    // and the copy into the CPU image happen at finish(). Between the two,
    // the thread can record the next frame while the device executes this
    // one. An image of `imageFormat` (0: this buffer's format, with the
    // staging pitch) is `imageWidth` pixels wide, with its default pitch,
    // and takes the first `rowBytes` of each row: the packed YUY2
    // read-back, whose texels hold two pixels each.
    PendingReadBack beginReadBack(uint32_t imageFormat = 0, uint32_t imageWidth = 0, uint32_t rowBytes = 0);
    PendingReadBack beginImageBuffer(uint32_t format, bool straightAlpha);
    // The conversion target of the read-backs: kept from one frame to the
    // next while its format and size stay (made anew, every read-back paid
    // for fresh pages). Used by the thread that renders into this buffer.
    RenderBuffer& conversionTarget(uint32_t targetFormat, int32_t targetWidth, int32_t targetHeight);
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
    // A staging image of this buffer's size and format that no pending
    // read-back holds. The images are kept from one read-back to the next
    // while the size and format stay: made anew, every read-back paid for
    // fresh pages. Two are enough for one read-back pending while the next
    // frame's is issued; more are made when needed but not kept.
    static constexpr size_t StagingKept = 2;
    std::shared_ptr<CpuAccessBuffer> freeStaging();

    // Used by the thread that renders into this target. A staging image is
    // free when this list holds its only reference: pending read-backs
    // hold theirs until they finish or are dropped (on any thread: a stale
    // count only makes a further image).
    std::vector<std::shared_ptr<CpuAccessBuffer>> stagings_;
    int32_t stagingWidth_ = 0, stagingHeight_ = 0;
    uint32_t stagingFormat_ = 0;
    std::unique_ptr<RenderBuffer> conversion_;
    // The images read back from this target, reused once their last user
    // has dropped them.
    std::shared_ptr<ImageBufferPool> readBackImages_;
};

} // namespace Media
