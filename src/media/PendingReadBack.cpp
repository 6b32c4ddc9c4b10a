/*
 * Waits for an issued GPU copy and moves its rows from the staging image into a pooled image, once
 * per object.
 */
#include "media/PendingReadBack.h"

#include "media/CpuAccessBuffer.h"
#include "media/ImageBuffer.h"
#include "media/ImageBufferPool.h"

#include <algorithm>
#include <cstring>

namespace Media {

PendingReadBack::PendingReadBack(std::shared_ptr<CpuAccessBuffer> staging, std::shared_ptr<ImageBufferPool> pool,
                                 uint32_t format, uint32_t width, uint32_t height, Pitch pitch, uint32_t rowBytes)
    : staging_(std::move(staging)), pool_(std::move(pool)), format_(format), width_(width), height_(height),
      pitch_(pitch), rowBytes_(rowBytes)
{
}

PendingReadBack::~PendingReadBack() = default;
PendingReadBack::PendingReadBack(PendingReadBack&&) noexcept = default;
PendingReadBack& PendingReadBack::operator=(PendingReadBack&&) noexcept = default;

std::shared_ptr<ImageBuffer> PendingReadBack::finish()
{
    // Moving staging_ out makes a second finish() return null, and the local reference drops even
    // if a later step throws, after `mapped` has gone.
    if (!staging_)
        return {};
    // Whatever happens, the staging image is free again afterwards.
    const std::shared_ptr<CpuAccessBuffer> staging = std::move(staging_);
    CpuAccessBuffer::MapScope mapped(*staging);
    std::shared_ptr<ImageBuffer> image = pool_->take(format_);
    if (pitch_ == Pitch::Staging) {
        image->allocate(width_, height_, mapped.rowPitch());
        std::memcpy(image->data(), mapped.data(), size_t(mapped.rowPitch()) * height_);
    } else {
        image->allocate(width_, height_, 0);
        // The two pitches may differ, so each row copies the smallest of the three sizes: with
        // rowBytes_ 200, an image pitch of 200 and a staging pitch of 256, 200 bytes are copied
        // and the padding is skipped.
        const size_t bytes = std::min({rowBytes_, image->pitch, mapped.rowPitch()});
        for (uint32_t y = 0; y < height_; ++y)
            std::memcpy(image->row(y), mapped.data() + size_t(y) * mapped.rowPitch(), bytes);
    }
    return image;
}

} // namespace Media
