#pragma once

#include "media/PendingReadBack.h"
#include "plugin/OutputFile.h"

#include <atomic>
#include <cstdint>

namespace Media {
class RenderBuffer;
}

namespace Plugin {

// The read-backs of one export's frames, overlapped with rendering. The
// render callback of each frame issues that frame's read-back (conversion
// pass and staging copy, submitted) and only then finishes the frame
// before it, whose copy the device ran while this frame was being
// recorded; the finished frame goes into the video prefetch cache. The
// last frame issued stays pending until the next callback or
// finishPending(). Frames reach the cache in the order they were rendered.
//
// Used on the video render worker's object thread, the thread that issues
// GPU work (callbacks and the finishing task); pendingFrame() on any.
class FrameReadBackPipeline {
public:
    static constexpr int NoFrame = -1;

    FrameReadBackPipeline(VideoPrefetchCache& cache, OutputFile::StageTimes& times);

    // The render callback of `frame`; the target is valid during the call
    // only, the pending read-back keeps nothing of it.
    void frameRendered(int frame, Media::RenderBuffer& target, uint32_t format, bool straightAlpha);
    // Finishes the pending frame, if any.
    void finishPending();
    // The frame issued but not yet finished, or NoFrame.
    int pendingFrame() const { return pendingFrame_.load(std::memory_order_acquire); }

private:
    void finish(int frame, Media::PendingReadBack& readBack);

    VideoPrefetchCache* cache_;
    OutputFile::StageTimes* times_;
    // Object thread only.
    Media::PendingReadBack pending_;
    std::atomic<int> pendingFrame_{NoFrame};
};

} // namespace Plugin
