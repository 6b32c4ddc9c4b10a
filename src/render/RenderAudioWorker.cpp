#include "render/RenderAudioWorker.h"

#include "edit/EditService.h"

namespace Render {

RenderAudioWorker::RenderAudioWorker() : edit_(Edit::EditService::instance())
{
    sectionThread_ = std::make_unique<Worker::WorkerThread>("RenderAudioWorker");
    objectThread_ = std::make_unique<Worker::WorkerThread>("RenderObjectWorkerAudio");
    objectThread_->semaphore().setMax(ObjectQueueBound);
}

RenderAudioWorker::~RenderAudioWorker()
{
    sectionThread_->stop();
    objectThread_->stop();
}

} // namespace Render
