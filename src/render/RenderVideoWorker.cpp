#include "render/RenderVideoWorker.h"

#include "anchor/AnchorList.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "edit/DialogText.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "media/Color.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "media/ImageBuffer.h"
#include "platform/gpu/Context.h"
#include "render/ResourceCache.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

namespace Render {

namespace {

// The line that leads the message of a frame drawn only in part; the
// argument is the frame's number.
constexpr const wchar_t* frameFailedText = L"フレーム%lsの一部を描画できませんでした";

Media::Direct3DService& direct3d(const char* place)
{
    Media::Direct3DService* service = Media::Direct3DService::Get();
    if (!service)
        throw System::Exception::message(place, "direct3d service not created.");
    return *service;
}

} // namespace

RenderVideoWorker::RenderingBuffer::RenderingBuffer()
    : buffer(direct3d("Render::RenderVideoWorker::RenderingBuffer").pixelFormat,
             direct3d("Render::RenderVideoWorker::RenderingBuffer").sampleDesc)
{
}

RenderVideoWorker::RenderVideoWorker()
    : direct3d_(Media::Direct3DService::Get()), edit_(Edit::EditService::instance())
{
    constexpr const char* place = "Render::RenderVideoWorker::RenderVideoWorker";
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        throw System::Exception::message(place, "setting service not created.");
    temporaryImageCacheSize = settings->config.value("TemporaryImageCacheSize").toInt();
    const Media::ColorRGBA tint = settings->color.value("ClippingObjectMask").toRGBA();
    clippingMaskTint = {tint.r * tint.a, tint.g * tint.a, tint.b * tint.a, tint.a};
    settings_.load(System::GlobalSetting::get());
    settingsBinding_.emplace(settings_, System::GlobalSetting::get());

    sectionThread_ = std::make_unique<Worker::WorkerThread>("RenderVideoWorker", Worker::WorkerThread::scriptStackBytes);
    objectThread_ = std::make_unique<Worker::WorkerThread>("RenderObjectWorkerVideo", Worker::WorkerThread::scriptStackBytes);
    prepareThreads(*sectionThread_, *objectThread_);
    objectThread_->semaphore().setMax(ObjectQueueBound);
    if (edit_)
        edit_->commandLinks.renderView = this;
}

RenderVideoWorker::~RenderVideoWorker()
{
    if (edit_ && edit_->commandLinks.renderView == this)
        edit_->commandLinks.renderView = nullptr;
    stop();
    // Written back even when unchanged.
    settingsBinding_.reset();
    previousObject.reset();
}

void RenderVideoWorker::setVideoSetting(const char* key, int value)
{
    if (std::strcmp(key, "GridXY") == 0)
        gridXY = value;
    else if (std::strcmp(key, "CameraGrid") == 0)
        cameraGrid = value;
    else if (std::strcmp(key, "CameraFreeView") == 0)
        cameraFreeView = value;
    else if (std::strcmp(key, "VisibleClippingObject") == 0)
        visibleClippingObject = value;
}

void RenderVideoWorker::requestRenderingFrame(RenderTaskType type, int32_t frame, FrameCallback callback,
                                              Delivery delivery, FailureCallback failed)
{
    if (type == RenderTaskType::EditPreview)
        sectionThread_->cancelTask(taskKey(type));
    sectionThread_->addTask(taskKey(type), [this, type, frame, callback = std::move(callback), delivery,
                                            failed = std::move(failed)] {
        if (type == RenderTaskType::Playback && frame < playbackFrame.load())
            return;
        const auto begin = std::chrono::steady_clock::now();
        bool delivered = false;
        try {
            delivered = renderFrame(type, frame, callback, delivery);
        } catch (const std::exception& e) {
            // Nothing of the frame was delivered: told as a part that could
            // not be drawn, or to the asker of a whole frame.
            System::Log::error("Render::RenderVideoWorker::requestRenderingFrame", "frame %d: %s", frame, e.what());
            if (delivery == Delivery::WholeOnly)
                noteFrameFailure(frame, e.what());
            else
                tellFrameFailure(frame, e.what());
        }
        if (!delivered && delivery == Delivery::WholeOnly && failed)
            failed(frame, frameFailure(frame));
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - begin;
        System::Log::verbose("Render::RenderVideoWorker::requestRenderingFrame", "rendered video frame [%d] %1.3lf ms",
                             frame, elapsed.count());
    });
}

void RenderVideoWorker::setFrameStartHook(std::function<void()> hook)
{
    std::lock_guard lock(frameStartMutex_);
    frameStartHook_ = std::move(hook);
}

bool RenderVideoWorker::renderFrame(RenderTaskType type, int32_t frame, const FrameCallback& callback,
                                    Delivery delivery)
{
    constexpr const char* place = "Render::RenderVideoWorker::renderFrame";
    if (!edit_)
        throw System::Exception::message(place, "edit service not created.");
    {
        std::lock_guard lock(frameStartMutex_);
        if (frameStartHook_)
            frameStartHook_();
    }
    Edit::ReadSection read = edit_->acquireReadSection();
    if (!read.scene)
        throw System::Exception::message(place, "no current scene.");
    // The previous frame's tasks have all run (it waited for them below).
    Media::Direct3DService& device = direct3d(place);
    if (!frameTarget_ || frameTarget_->format != device.pixelFormat ||
        frameTarget_->sampleDesc.count != device.sampleDesc.count ||
        frameTarget_->sampleDesc.quality != device.sampleDesc.quality)
        frameTarget_ = std::make_unique<Media::RenderBuffer>(device.pixelFormat, device.sampleDesc);
    frameTarget_->releaseFrameState();
    Media::RenderBuffer& target = *frameTarget_;
    // Freed before the edit lock.
    ResourceCache cache(temporaryImageCacheSize);
    clearActiveScenes();
    struct FrameThreadScope {
        std::atomic<std::thread::id>& id;
        explicit FrameThreadScope(std::atomic<std::thread::id>& id) : id(id) { id = std::this_thread::get_id(); }
        ~FrameThreadScope() { id = std::thread::id(); }
    } frameThread(frameThread_);
    // Tasks already queued refer to the target and the cache on this stack:
    // whatever happens while building, they run (or are dropped) before
    // these go.
    // Only the edit preview shows handles; the list lives until the
    // callback has run.
    Anchor::AnchorList anchors;
    Anchor::AnchorList* const published = type == RenderTaskType::EditPreview ? &anchors : nullptr;
    // A frame asked for whole (an export's) is delivered only when every
    // part of it was drawn; otherwise the asker learns why (frameFailure)
    // and tells the user, instead of taking what was drawn for the frame.
    // Any other frame is delivered as drawn, and the user is told once of
    // what could not be drawn: the failing parts are only logged, so that
    // a frame of many failing objects is not a series of error boxes.
    const bool whole = delivery == Delivery::WholeOnly;
    const uint64_t failuresBefore = objectThread_->failures().count;
    bool delivered = false;
    objectThread_->addTask(0, [this] { objectThread_->setFailuresQuiet(true); });
    try {
        buildSection(*read.scene, frame, target, published, NoLayerLimit, false, 0.0, &cache);
        objectThread_->addTask(taskKey(type), [this, &target, &callback, &delivered, frame, published, whole,
                                               failuresBefore] {
            objectThread_->setFailuresQuiet(false);
            const Worker::WorkerThread::Failures failures = objectThread_->failures();
            if (failures.count != failuresBefore) {
                if (whole) {
                    noteFrameFailure(frame, failures.last);
                    return;
                }
                tellFrameFailure(frame, failures.last);
            }
            delivered = true;
            callback(frame, target, published);
        });
    } catch (const std::exception& e) {
        objectThread_->waitAllTasks();
        objectThread_->setFailuresQuiet(false);
        if (!whole)
            throw;
        System::Log::error(place, "frame %d: %s", frame, e.what());
        noteFrameFailure(frame, e.what());
        return false;
    } catch (...) {
        objectThread_->waitAllTasks();
        objectThread_->setFailuresQuiet(false);
        throw;
    }
    objectThread_->waitAllTasks();
    // A task dropped unrun (a stop) leaves it set.
    objectThread_->setFailuresQuiet(false);
    return delivered;
}

void RenderVideoWorker::tellFrameFailure(int32_t frame, const std::string& reason)
{
    const std::string kind = reason.substr(0, reason.find('\n'));
    {
        std::lock_guard lock(failureMutex_);
        if (toldFailures_.size() >= MaxToldFailures || !toldFailures_.insert(kind).second)
            return;
    }
    Event::EventService* events = System::Singleton<Event::EventService>::instance();
    if (!events)
        return;
    Event::EventCommand command;
    command.type = Event::EventCommandType::ShowError;
    command.text = Edit::translateMessageText(frameFailedText, std::to_wstring(frame)) + L"\n\n" +
                   System::fromUtf8(reason);
    events->postCommand(std::move(command));
}

void RenderVideoWorker::noteFrameFailure(int32_t frame, std::string reason)
{
    std::lock_guard lock(failureMutex_);
    failedFrames_.emplace_back(frame, std::move(reason));
    while (failedFrames_.size() > KeptFrameFailures)
        failedFrames_.pop_front();
}

std::string RenderVideoWorker::frameFailure(int32_t frame) const
{
    std::lock_guard lock(failureMutex_);
    for (auto it = failedFrames_.rbegin(); it != failedFrames_.rend(); ++it)
        if (it->first == frame)
            return it->second;
    return {};
}

void RenderVideoWorker::requireFrameThread(const char* place) const
{
    if (frameThread_.load() != std::this_thread::get_id())
        throw System::Exception::message(place, "called outside a frame render.");
}

void RenderVideoWorker::buildNested(const Edit::Scene& scene, int32_t frame, const std::shared_ptr<void>& owner,
                                    Media::RenderBuffer& target, const std::shared_ptr<ResourceCache>& cache,
                                    int32_t layerLimit, bool timeMode, double time)
{
    try {
        buildSection(scene, frame, target, nullptr, layerLimit, timeMode, time, cache.get());
    } catch (...) {
        // What was queued still refers to the target and the cache.
        objectThread_->addTask(0, [owner, cache] {});
        throw;
    }
}

void RenderVideoWorker::requestSceneImage(const Edit::Scene& scene, int32_t frame, SceneImageCallback callback)
{
    constexpr const char* place = "Render::RenderVideoWorker::requestSceneImage";
    // The requester has reserved the frame's key: the callback runs exactly
    // once on every path (an empty image when the build fails, the worker
    // refuses, or the read-back task is dropped), so that the key never
    // stays in flight.
    struct Delivery {
        SceneImageCallback callback;
        void deliver(std::shared_ptr<Media::ImageBuffer> image)
        {
            auto call = std::move(callback);
            callback = nullptr;
            if (call)
                call(std::move(image));
        }
        ~Delivery()
        {
            try {
                deliver(nullptr);
            } catch (...) {
                // A destructor must not throw; the store cannot fail.
            }
        }
    };
    auto delivery = std::make_shared<Delivery>();
    delivery->callback = std::move(callback);
    requireFrameThread(place);
    auto target = std::make_shared<Media::RenderBuffer>(direct3d(place).pixelFormat, direct3d(place).sampleDesc);
    auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize);
    buildNested(scene, frame, target, *target, cache, NoLayerLimit, false, 0.0);
    objectThread_->addTask(0, [target, cache, delivery] { delivery->deliver(target->readImageBuffer()); });
}

std::shared_ptr<RenderVideoWorker::RenderingBuffer> RenderVideoWorker::renderSceneFrame(const Edit::Scene& scene,
                                                                                        int32_t frame, double time,
                                                                                        int32_t layerLimit)
{
    requireFrameThread("Render::RenderVideoWorker::renderSceneFrame");
    auto buffer = std::make_shared<RenderingBuffer>();
    auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize);
    buildNested(scene, frame, buffer, buffer->buffer, cache, layerLimit, true, time);
    objectThread_->addTask(0, [buffer, cache] {});
    return buffer;
}

void RenderVideoWorker::renderSceneAtTime(const Edit::Scene& scene, double time, int32_t layerLimit,
                                          SceneTimeCallback callback)
{
    requireFrameThread("Render::RenderVideoWorker::renderSceneAtTime");
    // A time past what a frame number holds is clamped; one that is no
    // number renders frame 0 (the section then evaluates at the frame).
    int32_t frame = 0;
    if (std::isfinite(time))
        frame = int32_t(std::clamp(std::trunc(time), double(std::numeric_limits<int32_t>::min()),
                                   double(std::numeric_limits<int32_t>::max())));
    auto buffer = std::make_shared<RenderingBuffer>();
    auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize);
    buildNested(scene, frame, buffer, buffer->buffer, cache, layerLimit, true, time);
    objectThread_->addTask(0, [buffer, cache, callback = std::move(callback)] {
        if (callback)
            callback(buffer ? &buffer->buffer : nullptr);
    });
}

} // namespace Render
