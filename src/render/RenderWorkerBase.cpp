/*
 * Applies one setup and one shutdown order to a worker's pair of threads, and guards scene nesting
 * with a set of keys entered and left by scope.
 */
#include "render/RenderWorkerBase.h"

#include "system/Log.h"
#include "worker/WorkerThread.h"

namespace Render {

void RenderWorkerBase::prepareThreads(Worker::WorkerThread& section, Worker::WorkerThread& object)
{
    for (Worker::WorkerThread* thread : {&section, &object}) {
        thread->refuseMainThreadWaits();
        thread->setExceptionReport(Worker::WorkerThread::ExceptionReport::ShowOnce);
    }
}

void RenderWorkerBase::requestStop(Worker::WorkerThread& section, Worker::WorkerThread& object)
{
    object.requestStop();
    section.requestStop();
}

void RenderWorkerBase::stopThreads(Worker::WorkerThread& section, Worker::WorkerThread& object)
{
    object.stop();
    section.stop();
}

RenderWorkerBase::ActiveScene::ActiveScene(RenderWorkerBase& worker, int32_t sceneId, bool timeMode)
    : worker_(worker), key_(int64_t(sceneId) + (timeMode ? TimeModeKeyOffset : 0))
{
    // The insert fails for a key already present. Scene 5 has key 5, or 1000000005 in time mode,
    // so one of each can be open together.
    entered_ = worker.activeScenes_.insert(key_).second;
    if (!entered_)
        System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection", "recursive scene. index=%d num=%d",
                          static_cast<int>(key_), static_cast<int>(worker.activeScenes_.size()));
}

RenderWorkerBase::ActiveScene::~ActiveScene()
{
    // A refused visit leaves the key alone: it belongs to the outer section still being built.
    if (entered_)
        worker_.activeScenes_.erase(key_);
}

} // namespace Render
