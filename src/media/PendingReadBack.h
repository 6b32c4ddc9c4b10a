#pragma once

#include <cstdint>
#include <memory>

namespace Media {

class CpuAccessBuffer;
class ImageBuffer;
class ImageBufferPool;

// A read-back whose copy into a staging image has been issued to the GPU
// but not yet waited for, so that the device can execute it while the
// thread records the next frame. finish(), on the thread that issues GPU
// work, waits for the copy and copies the rows once into an image of the
// pool. Dropped unfinished, it only gives its staging image back: a later
// copy into it is ordered after this one on the device.
class PendingReadBack {
public:
    // How the image takes the staging rows: with the staging image's row
    // pitch (one block copy), or with the image format's default pitch,
    // each row's `rowBytes` copied.
    enum class Pitch { Staging, Default };

    PendingReadBack() = default;
    PendingReadBack(std::shared_ptr<CpuAccessBuffer> staging, std::shared_ptr<ImageBufferPool> pool,
                    uint32_t format, uint32_t width, uint32_t height, Pitch pitch, uint32_t rowBytes);
    ~PendingReadBack();
    PendingReadBack(PendingReadBack&&) noexcept;
    PendingReadBack& operator=(PendingReadBack&&) noexcept;
    PendingReadBack(const PendingReadBack&) = delete;
    PendingReadBack& operator=(const PendingReadBack&) = delete;

    bool empty() const { return !staging_; }

    // The image (empty when nothing is pending); leaves this empty.
    std::shared_ptr<ImageBuffer> finish();

private:
    std::shared_ptr<CpuAccessBuffer> staging_;
    std::shared_ptr<ImageBufferPool> pool_;
    uint32_t format_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    Pitch pitch_ = Pitch::Staging;
    uint32_t rowBytes_ = 0;
};

} // namespace Media
