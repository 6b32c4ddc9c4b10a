/*
 * Recycles images through a mutex-guarded list: take() pops a spare or makes one, and the
 * pointer's deleter pushes it back.
 */
#include "media/ImageBufferPool.h"

namespace Media {

std::shared_ptr<ImageBufferPool> ImageBufferPool::create()
{
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<ImageBufferPool>(new ImageBufferPool());
}

std::shared_ptr<ImageBuffer> ImageBufferPool::take(uint32_t format)
{
    std::unique_ptr<ImageBuffer> image;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            image = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!image)
        image = std::make_unique<ImageBuffer>();
    image->format = format;
    image->width = image->height = image->pitch = image->usedSize = 0;
    std::shared_ptr<ImageBufferPool> self = shared_from_this();
    return std::shared_ptr<ImageBuffer>(image.release(), [self](ImageBuffer* returned) { self->giveBack(returned); });
}

size_t ImageBufferPool::spareCount()
{
    std::lock_guard lock(mutex_);
    return spare_.size();
}

void ImageBufferPool::giveBack(ImageBuffer* image)
{
    // Declared before the lock and so destroyed after it: when the list is full, the image is
    // freed without holding the mutex.
    std::unique_ptr<ImageBuffer> owned(image);
    std::lock_guard lock(mutex_);
    if (spare_.size() < Kept)
        spare_.push_back(std::move(owned));
}

} // namespace Media
