/*
 * Renders the sound of single frames and of one-second blocks with two threads. Frame requests run
 * on the section thread, where buildSection() walks the scene and queues each object's mixing on
 * the object thread; the request then waits for that queue to empty before its buffer is handed
 * over. createSceneAudioBlock() walks on its caller's thread instead and does not wait for the
 * mixing: copying and the final callback are queued behind it. This relies on the object thread
 * running its tasks in the order they were added.
 */
#include "render/RenderAudioWorker.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "media/AudioBlockBuffer.h"
#include "render/AudioSamples.h"
#include "system/Exception.h"
#include "system/Log.h"

namespace Render {

namespace {

// Sets a buffer request's event when the request's task ends in any way:
// finished, failed, or dropped unrun by a stopping worker. A waiting
// caller is never left hanging.
class DoneOnExit {
public:
    explicit DoneOnExit(std::shared_ptr<RenderAudioWorker::RenderingBuffer> result) : result_(std::move(result)) {}
    ~DoneOnExit()
    {
        try {
            result_->done.set();
        } catch (...) {
            // A failed event write has no one to report to here; the waiter's
            // own wait reports the broken event.
        }
    }
    // A copy would set the event as soon as the first of the two was destroyed.
    DoneOnExit(const DoneOnExit&) = delete;
    DoneOnExit& operator=(const DoneOnExit&) = delete;

    RenderAudioWorker::RenderingBuffer& result() { return *result_; }

private:
    std::shared_ptr<RenderAudioWorker::RenderingBuffer> result_;
};

} // namespace

RenderAudioWorker::RenderAudioWorker() : edit_(Edit::EditService::instance())
{
    sectionThread_ = std::make_unique<Worker::WorkerThread>("RenderAudioWorker", Worker::WorkerThread::scriptStackBytes);
    objectThread_ = std::make_unique<Worker::WorkerThread>("RenderObjectWorkerAudio", Worker::WorkerThread::scriptStackBytes);
    prepareThreads(*sectionThread_, *objectThread_);
    objectThread_->semaphore().setMax(ObjectQueueBound);
}

RenderAudioWorker::~RenderAudioWorker()
{
    stop();
}

void RenderAudioWorker::requestRenderingAudio(RenderTaskType type, int32_t frame, AudioCallback callback)
{
    // A new preview cancels those still waiting under its key; other types cancel nothing.
    if (type == RenderTaskType::EditPreview)
        sectionThread_->cancelTask(taskKey(type));
    sectionThread_->addTask(taskKey(type), [this, frame, callback = std::move(callback)] {
        renderAudio(frame, callback);
    });
}

void RenderAudioWorker::renderAudio(int32_t frame, const AudioCallback& callback)
{
    constexpr const char* place = "Render::RenderAudioWorker::requestRenderingAudio";
    if (!edit_)
        throw System::Exception::message(place, "edit service not created.");
    Media::AudioBuffer buffer;
    {
        // Held until the object thread is done, since its tasks still read the scene; the callback
        // runs after the release.
        Edit::ReadSection read = edit_->acquireReadSection();
        if (!read.scene)
            throw System::Exception::message(place, "no current scene.");
        clearActiveScenes();
        // Queued tasks refer to the buffer on this stack: whatever happens
        // while building, they run before it goes.
        try {
            buildSection(*read.scene, frame, buffer);
        } catch (...) {
            objectThread_->waitAllTasks();
            throw;
        }
        objectThread_->waitAllTasks();
    }
    // Runs on the section thread. The buffer lives on this stack, so a callback has to copy what
    // it wants to keep; after an exception above it is not called.
    if (callback)
        callback(frame, buffer);
}

// The caller waits for the result's done event before reading the buffer. The scene is passed on
// as a bare pointer and no read section is taken here, so the caller must keep it alive until
// then. The event also comes after a failure, when the buffer may be incomplete.
std::shared_ptr<RenderAudioWorker::RenderingBuffer> RenderAudioWorker::requestRenderingBuffer(const Edit::Scene& scene,
                                                                                              int32_t frame)
{
    auto result = std::make_shared<RenderingBuffer>();
    auto guard = std::make_shared<DoneOnExit>(result);
    const Edit::Scene* target = &scene;
    sectionThread_->addTask(taskKey(RenderTaskType::OneShot), [this, guard, target, frame] {
        clearActiveScenes();
        Media::AudioBuffer& output = guard->result().buffer;
        try {
            buildSection(*target, frame, output);
        } catch (...) {
            objectThread_->waitAllTasks();
            throw;
        }
        objectThread_->waitAllTasks();
    });
    return result;
}

// Block N holds the second of stereo sound that starts at sample N * audioRate. The callback runs
// on the object thread, and the scene must stay alive until then.
void RenderAudioWorker::createSceneAudioBlock(const Edit::Scene& scene, int32_t block, BlockCallback callback)
{
    constexpr const char* place = "Render::RenderAudioWorker::createSceneAudioBlock";
    const int64_t R = scene.audioRate;
    auto result = std::make_shared<Media::AudioBlockBuffer>();
    // A scene without a usable rate, or a block before its start, has no
    // sound: the block stays empty or silent instead of being computed from
    // broken figures.
    const bool usable = R > 0 && scene.videoRate > 0 && scene.videoScale > 0;
    auto work = std::make_shared<Media::AudioBuffer>();

    // The final task runs whatever happens while building, so that the
    // block's waiter always receives it.
    struct Finish {
        RenderAudioWorker& worker;
        std::shared_ptr<Media::AudioBlockBuffer> result;
        std::shared_ptr<Media::AudioBuffer> work;
        BlockCallback callback;
        ~Finish()
        {
            try {
                // The destructor runs on each way out of the function, so this task lands behind
                // the copy tasks queued below.
                worker.objectThread_->addTask(0, [result = std::move(result), work = std::move(work),
                                                  callback = std::move(callback)]() mutable {
                    work.reset();
                    if (callback)
                        callback(std::move(result));
                });
            } catch (const std::exception& e) {
                System::Log::error("Render::RenderAudioWorker::createSceneAudioBlock", "%s", e.what());
            }
        }
    } finish{*this, result, work, std::move(callback)};

    if (!usable)
        return;
    result->allocate(static_cast<uint32_t>(R), 2);
    result->clear();
    if (block < 0)
        return;

    const int64_t r = scene.videoRate, c = scene.videoScale;
    const int64_t blockStart = int64_t(block) * R;
    // The frame sounding at the block's start, rounded down, with a 128-bit product against
    // overflow. At 2.5 frames a second, block 1 begins inside frame 2.
    const int64_t first = static_cast<int64_t>(static_cast<__int128>(block) * r / c);
    if (first > scene.lastFrame)
        return;
    const int64_t total = result->samples;
    int64_t written = 0;
    for (int64_t f = first; written < total && f <= scene.lastFrame; ++f) {
        const int32_t frame = static_cast<int32_t>(f);
        buildSection(scene, frame, *work);
        const FrameSamples samples = frameSamples(scene, frame);
        // In that example at 48000 Hz, frame 2 starts at sample 38400, so 9600 samples are skipped
        // and its other 9600 written; frame 3 then has a skip of 0.
        const int64_t skip = blockStart - samples.start + written;
        const int64_t count = samples.count;
        // The unsigned comparison also catches a negative skip, which would mean a gap before this
        // frame.
        if (static_cast<uint64_t>(skip) > static_cast<uint64_t>(count)) {
            System::Log::error(place, "%s", "invalid rendering sample position.");
            break;
        }
        objectThread_->addTask(0, [result, work, skip, count, written] {
            // Checked inside the task, because work gets its size only when the object thread
            // runs. The next frame reuses work, and its clearing task is queued behind this copy.
            if (work->samples != static_cast<uint64_t>(count)) {
                System::Log::error("Render::RenderAudioWorker::createSceneAudioBlock", "%s",
                                   "invalid rendering sample num.");
                return;
            }
            if (written >= result->samples)
                return;
            result->copyFrom(static_cast<uint32_t>(written), *work, static_cast<uint32_t>(skip),
                             static_cast<uint32_t>(count));
        });
        written += count - skip;
    }
}

} // namespace Render
