/*
 * Starts each frame's read-back before waiting for the previous one, which keeps one frame in
 * flight, and stores finished images in the cache. Both halves add their time to the same readBack
 * counter.
 */
#include "plugin/FrameReadBackPipeline.h"

#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"

namespace Plugin {

FrameReadBackPipeline::FrameReadBackPipeline(VideoPrefetchCache& cache, OutputFile::StageTimes& times)
    : cache_(&cache), times_(&times)
{
}

void FrameReadBackPipeline::frameRendered(int frame, Media::RenderBuffer& target, uint32_t format,
                                          bool straightAlpha)
{
    const uint64_t start = OutputFile::nanoseconds();
    Media::PendingReadBack issued = target.beginImageBuffer(format, straightAlpha);
    times_->readBack.fetch_add(OutputFile::nanoseconds() - start, std::memory_order_relaxed);
    // After frames 10 and 11, frame 10 is stored and 11 is pending. pendingFrame() already names
    // 11 while 10 is being finished.
    Media::PendingReadBack previous = std::move(pending_);
    const int previousFrame = pendingFrame_.load(std::memory_order_relaxed);
    pending_ = std::move(issued);
    pendingFrame_.store(frame, std::memory_order_release);
    if (!previous.empty())
        finish(previousFrame, previous);
}

void FrameReadBackPipeline::finishPending()
{
    // Relies on a moved-from read-back being empty, so a second call finds nothing to finish.
    Media::PendingReadBack pending = std::move(pending_);
    const int frame = pendingFrame_.exchange(NoFrame, std::memory_order_acq_rel);
    if (!pending.empty())
        finish(frame, pending);
}

void FrameReadBackPipeline::finish(int frame, Media::PendingReadBack& readBack)
{
    const uint64_t start = OutputFile::nanoseconds();
    std::shared_ptr<Media::ImageBuffer> image = readBack.finish();
    times_->readBack.fetch_add(OutputFile::nanoseconds() - start, std::memory_order_relaxed);
    // The cache is reached only after finish() has returned the image.
    cache_->store(frame, std::move(image), OutputFile::CacheEntryWeight);
}

} // namespace Plugin
