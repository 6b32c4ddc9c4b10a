#pragma once

#include <memory>

#include "media/AudioBuffer.h"
#include "render/PreInputBuffer.h"
#include "render/RenderWorkerBase.h"
#include "sync/Event.h"
#include "worker/WorkerThread.h"

namespace Edit {
class EditService;
}

namespace Render {

// The sound worker: the section thread "RenderAudioWorker" takes requests
// and walks the scene under the shared edit lock; the object thread
// "RenderObjectWorkerAudio" runs the sound work in queue order, at most 10
// tasks behind.
class RenderAudioWorker : public RenderWorkerBase {
public:
    static constexpr int32_t ObjectQueueBound = 10;

    // Sound of a render that outlives its request; the event is set once
    // the buffer is complete.
    class RenderingBuffer : public PreInputBuffer {
    public:
        Media::AudioBuffer buffer;
        Sync::Event done;
    };

    RenderAudioWorker();
    ~RenderAudioWorker();
    RenderAudioWorker(const RenderAudioWorker&) = delete;
    RenderAudioWorker& operator=(const RenderAudioWorker&) = delete;

    Worker::WorkerThread& sectionThread() { return *sectionThread_; }
    Worker::WorkerThread& objectThread() { return *objectThread_; }

private:
    Edit::EditService* edit_;
    std::unique_ptr<Worker::WorkerThread> sectionThread_;
    std::unique_ptr<Worker::WorkerThread> objectThread_;
};

} // namespace Render
