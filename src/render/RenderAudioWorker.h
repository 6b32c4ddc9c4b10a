#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "media/AudioBuffer.h"
#include "render/PreInputBuffer.h"
#include "render/RenderObjectContext.h"
#include "render/RenderTaskType.h"
#include "render/RenderWorkerBase.h"
#include "sync/Event.h"
#include "worker/WorkerThread.h"

namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit
namespace Media {
class AudioBlockBuffer;
}

namespace Render {

// The sound worker: the section thread "RenderAudioWorker" takes requests
// and walks the scene under the shared edit lock; the object thread
// "RenderObjectWorkerAudio" runs the sound work in queue order, at most 10
// tasks behind.
class RenderAudioWorker : public RenderWorkerBase {
public:
    static constexpr int32_t ObjectQueueBound = 10;

    // Receives the sound of one frame on the section thread, after the edit
    // lock is released; the buffer is valid during the call only.
    using AudioCallback = std::function<void(int32_t frame, Media::AudioBuffer& buffer)>;
    // Receives a finished one-second block of a scene on the object thread.
    using BlockCallback = std::function<void(std::shared_ptr<Media::AudioBlockBuffer> block)>;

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

    // The sound of a frame of the current scene. Returns at once; any
    // thread. A preview request replaces the queued preview requests;
    // playback frames are never skipped.
    void requestRenderingAudio(RenderTaskType type, int32_t frame, AudioCallback callback);

    // The sound of a scene at a frame, for effects and scripts that wait on
    // the result's event. Takes no edit lock: its callers run inside a
    // render that holds it. The event is set even when the render fails or
    // the worker stops first (the buffer then holds what was done, or
    // nothing).
    std::shared_ptr<RenderingBuffer> requestRenderingBuffer(const Edit::Scene& scene, int32_t frame);

    // Queues the sections of block `block` (one second at the scene's audio
    // rate) of a scene, built on the calling thread; the callback runs on
    // the object thread with the finished block. Samples past the scene's
    // last frame stay silent.
    void createSceneAudioBlock(const Edit::Scene& scene, int32_t block, BlockCallback callback);

    // Queues the sound of a scene at a frame into `output` on the object
    // thread: first its reallocation to the frame's sample count and
    // silence, then (unless the scene is already being built on this
    // worker) each object's sound. Runs on the thread building the render;
    // `output` must outlive the queued tasks.
    void buildSection(const Edit::Scene& scene, int32_t frame, Media::AudioBuffer& output);

    // Queue one object of a section; the context is the section's, bound
    // and unbound here. `keepAlive` is held by the queued task (the shared
    // records its raw pointers refer to).
    void renderObject(AudioRenderContext& context, const std::shared_ptr<Edit::Object>& object,
                      std::shared_ptr<const void> keepAlive = nullptr);
    void renderControlObject(AudioRenderContext& context, const std::shared_ptr<Edit::Object>& object);

    Worker::WorkerThread& sectionThread() { return *sectionThread_; }
    Worker::WorkerThread& objectThread() { return *objectThread_; }
    // See RenderWorkerBase::requestStop and stopThreads; the destructor
    // stops them too.
    void requestStop() { RenderWorkerBase::requestStop(*sectionThread_, *objectThread_); }
    void stop() { stopThreads(*sectionThread_, *objectThread_); }

private:
    void renderAudio(int32_t frame, const AudioCallback& callback);
    // Sets the context's sample offset for its bound object.
    static void setSampleOffset(AudioRenderContext& context);

    Edit::EditService* edit_;
    std::unique_ptr<Worker::WorkerThread> sectionThread_;
    std::unique_ptr<Worker::WorkerThread> objectThread_;
};

} // namespace Render
