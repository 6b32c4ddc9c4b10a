// The render workers on their real threads and the software GPU: which
// queued requests run, where the callbacks run, the frame target, the
// active-scene guard and the settings written at shutdown.
#include "render/RenderSettings.h"
#include "media/GpuServices.h"
#include "support/LogLines.h"
#include "support/SharedLog.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "media/ResourceBuffer.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"
#include "worker/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Render::RenderTaskType;

using Test::SharedLog;

class RenderWorkers : public ::testing::Test {
protected:
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    RenderTest::RenderSettings settings;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<Render::RenderVideoWorker> worker;

    std::mutex mutex;
    std::vector<int32_t> frames;
    std::thread::id callbackThread;

    void SetUp() override
    {
        Edit::Scene& scene = *edit.instance()->currentScene();
        scene.width = 8;
        scene.height = 6;
        scene.background = {1.0f, 0.5f, 0.0f, 0.5f};
        worker = std::make_unique<Render::RenderVideoWorker>();
    }
    void TearDown() override { worker.reset(); }

    Render::RenderVideoWorker::FrameCallback record()
    {
        return [this](int32_t frame, Media::RenderBuffer&, Anchor::AnchorList*) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(frame);
            callbackThread = std::this_thread::get_id();
        };
    }

    // Holds the section thread until the returned promise is kept, so that
    // requests made meanwhile wait in its queue.
    std::promise<void> holdSectionThread() { return RenderTest::holdWorkerThread(worker->sectionThread()); }

    std::vector<int32_t> finish()
    {
        worker->sectionThread().waitAllTasks();
        worker->objectThread().waitAllTasks();
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

// The effects of a long frame: an input of a small image, filters that
// count their calls, one that holds its object's task as a heavy filter
// does, until the worker running it is being stopped (or the test lets it
// go), and an output that counts what it draws.
class StopProbe : public Effect::EffectBase {
public:
    enum Kind { Input, Count, Hold, Output };
    struct Counts {
        std::atomic<int> filtered{0};
        std::atomic<int> drawn{0};
        std::atomic<bool> holding{false};
        std::atomic<bool> release{false};
    };
    StopProbe(Kind kind, Counts& counts)
        : EffectBase(L"probe", kind == Input ? Effect::RoleInput : kind == Output ? Effect::RoleOutput
                                                                                   : Effect::RoleFilter,
                     Effect::MediaVideo, Effect::MediaVideo),
          kind(kind), counts(counts)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext&) override
    {
        return std::make_unique<Media::ResourceBuffer>(2, 2);
    }
    Effect::ImagePointer filterVideo(Render::RenderObjectContext&, Effect::ImagePointer image) override
    {
        if (kind == Hold) {
            counts.holding = true;
            counts.holding.notify_all();
            while (!Worker::WorkerThread::currentIsStopping() && !counts.release)
                std::this_thread::yield();
        }
        ++counts.filtered;
        return image;
    }
    void outputVideo(Render::RenderObjectContext&, Media::RenderBuffer&, Effect::ImagePointer) override
    {
        ++counts.drawn;
    }

    Kind kind;
    Counts& counts;
};

// The worker going (the editor closing) while an object's filters take
// long: the object ends at its next filter, nothing of the frame is drawn
// or delivered, and both threads stop in time, none left running into the
// worker that is gone.
TEST_F(RenderWorkers, AWorkerStoppedInTheMiddleOfALongFrameEndsItAtTheNextFilter)
{
    constexpr int filtersAfter = 20;
    StopProbe::Counts counts;
    {
        Edit::Scene& scene = *edit.instance()->currentScene();
        Edit::ObjectPtr object = scene.createObject(0, 0, 99);
        object->effects = {std::make_shared<StopProbe>(StopProbe::Input, counts),
                           std::make_shared<StopProbe>(StopProbe::Hold, counts)};
        for (int i = 0; i < filtersAfter; ++i)
            object->effects.push_back(std::make_shared<StopProbe>(StopProbe::Count, counts));
        object->effects.push_back(std::make_shared<StopProbe>(StopProbe::Output, counts));
        scene.updateLayers();
    }
    const int abandoned = Worker::WorkerThread::abandonedCount();
    std::atomic<bool> delivered{false};
    worker->requestRenderingFrame(RenderTaskType::OneShot, 0,
                                  [&](int32_t, Media::RenderBuffer&, Anchor::AnchorList*) { delivered = true; });
    counts.holding.wait(false);
    // Should the stop not reach the filter, the test lets it go once the
    // stop gave up, instead of hanging.
    worker->objectThread().setStopWaitLimit(std::chrono::seconds(5));
    worker->sectionThread().setStopWaitLimit(std::chrono::seconds(5));
    std::atomic<bool> stopped{false};
    std::thread releaser([&] {
        while (Worker::WorkerThread::abandonedCount() == abandoned && !stopped)
            std::this_thread::yield();
        counts.release = true;
    });
    worker.reset();
    stopped = true;
    releaser.join();
    EXPECT_EQ(Worker::WorkerThread::abandonedCount(), abandoned) << "a render thread was left running";
    EXPECT_EQ(counts.filtered.load(), 1) << "the filters after the stop ran";
    EXPECT_EQ(counts.drawn.load(), 0) << "the object was drawn after the stop";
    EXPECT_FALSE(delivered.load()) << "a stopped frame was delivered";
}

// A section's object tasks use what lies on the section's stack: the
// frame's target and callback, the audio buffer. Closing a worker stops its
// object thread first; the section must still wait for the object task that
// runs before it returns and frees them. Every worker with a section and an
// object thread: video and audio.
template <typename RenderWorker>
void expectTheSectionToOutwaitItsRunningObjectTask(std::unique_ptr<RenderWorker> worker)
{
    using namespace std::chrono_literals;
    Worker::WorkerThread& section = worker->sectionThread();
    Worker::WorkerThread& object = worker->objectThread();
    std::atomic<bool> sectionReturned{false};
    std::promise<void> objectStarted;
    std::promise<bool> sawSectionReturned;
    std::future<bool> seen = sawSectionReturned.get_future();
    section.addTask(0, [&] {
        object.addTask(0, [&] {
            objectStarted.set_value();
            while (!Worker::WorkerThread::currentIsStopping())
                std::this_thread::yield();
            // Time for a section that returned early to say so.
            std::this_thread::sleep_for(100ms);
            sawSectionReturned.set_value(sectionReturned.load());
        });
        // The section still builds its frame when the close comes, and
        // waits for its object tasks only then.
        while (object.isRunning())
            std::this_thread::yield();
        object.waitAllTasks();
        sectionReturned = true;
    });
    objectStarted.get_future().wait();
    worker.reset();
    ASSERT_EQ(seen.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(seen.get()) << "the section returned while its object task ran";
}

TEST_F(RenderWorkers, ClosingAWorkerKeepsItsSectionWaitingForTheRunningObjectTask)
{
    {
        SCOPED_TRACE("video");
        expectTheSectionToOutwaitItsRunningObjectTask(std::make_unique<Render::RenderVideoWorker>());
    }
    {
        SCOPED_TRACE("audio");
        expectTheSectionToOutwaitItsRunningObjectTask(std::make_unique<Render::RenderAudioWorker>());
    }
}

TEST_F(RenderWorkers, QueueRulesOfTheThreeTaskTypes)
{
    SharedLog log;
    worker->playbackFrame = 12;
    std::promise<void> gate = holdSectionThread();
    for (int32_t f : {1, 2, 3})
        worker->requestRenderingFrame(RenderTaskType::EditPreview, f, record());
    for (int32_t f : {10, 12, 15})
        worker->requestRenderingFrame(RenderTaskType::Playback, f, record());
    for (int32_t f : {20, 21, 22})
        worker->requestRenderingFrame(RenderTaskType::OneShot, f, record());
    worker->requestRenderingFrame(RenderTaskType::EditPreview, 4, record());
    gate.set_value();

    // Only the newest preview waits; the playback frame behind the clock
    // is skipped without a trace; one-shot requests all run, in order.
    EXPECT_EQ((std::vector<int32_t>{12, 15, 20, 21, 22, 4}), finish());
    EXPECT_EQ(0u, log.count("rendered video frame [10]"));
    EXPECT_EQ(1u, log.count("rendered video frame [12]"));
    EXPECT_EQ(0u, log.count("rendered video frame [1]"));
}

TEST_F(RenderWorkers, CallbackRunsOnTheObjectThreadWithTheClearedFrame)
{
    std::thread::id objectThread;
    worker->objectThread().addTask(0, [&] { objectThread = std::this_thread::get_id(); });
    worker->objectThread().waitAllTasks();

    std::vector<float> texels;
    uint32_t width = 0, height = 0;
    worker->requestRenderingFrame(RenderTaskType::OneShot, 7, [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
        callbackThread = std::this_thread::get_id();
        width = uint32_t(target.width);
        height = uint32_t(target.height);
        auto copy = target.createResourceBuffer(true);
        texels = GpuTest::pixels(*copy);
    });
    finish();
    EXPECT_EQ(objectThread, callbackThread);
    EXPECT_EQ(8u, width);
    EXPECT_EQ(6u, height);
    ASSERT_EQ(8u * 6u * 4u, texels.size());
    // The background premultiplied by its alpha; half floats.
    const float expected[4] = {0.5f, 0.25f, 0.0f, 0.5f};
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_NEAR(expected[i % 4], texels[i], 2e-3f) << i;
}

TEST_F(RenderWorkers, ThreadsSettingsAndTint)
{
    EXPECT_EQ("RenderVideoWorker", worker->sectionThread().name());
    EXPECT_EQ("RenderObjectWorkerVideo", worker->objectThread().name());
    EXPECT_EQ(8, worker->objectThread().maxTaskCount());
    EXPECT_EQ(16588800, worker->temporaryImageCacheSize);
    const float a = float(0x80) / 255.0f;
    EXPECT_NEAR(a, worker->clippingMaskTint[0], 1e-6);
    EXPECT_NEAR(0.0f, worker->clippingMaskTint[1], 1e-6);
    EXPECT_NEAR(a, worker->clippingMaskTint[3], 1e-6);

    Render::RenderAudioWorker audio;
    EXPECT_EQ("RenderAudioWorker", audio.sectionThread().name());
    EXPECT_EQ("RenderObjectWorkerAudio", audio.objectThread().name());
    EXPECT_EQ(10, audio.objectThread().maxTaskCount());
}

TEST_F(RenderWorkers, ViewSwitchesReachTheWorkerAndAreWrittenAtShutdown)
{
    ASSERT_EQ(worker.get(), edit.instance()->commandLinks.renderView);
    edit.instance()->commandLinks.renderView->setVideoSetting("CameraFreeView", 1);
    EXPECT_EQ(1, worker->cameraFreeView);
    worker.reset();
    EXPECT_EQ(nullptr, edit.instance()->commandLinks.renderView);
    System::IniFile& file = System::GlobalSetting::get();
    EXPECT_EQ(1, file.getOrCreateValue("Render.video", "CameraFreeView").toInt());
    EXPECT_EQ(0, file.getOrCreateValue("Render.video", "GridXY").toInt());       // unchanged, still written
    EXPECT_EQ(1, file.getOrCreateValue("Render.video", "CameraGrid").toInt());
    EXPECT_EQ(1, file.getOrCreateValue("Render.video", "VisibleClippingObject").toInt());
    file.getOrCreateValue("Render.video", "CameraFreeView").text = "0";
}

TEST(ActiveScene, ASceneIsEnteredOncePerMode)
{
    ::Test::LogLines log;
    Render::RenderWorkerBase worker;
    {
        Render::RenderWorkerBase::ActiveScene outer(worker, 5, false);
        EXPECT_TRUE(outer.entered());
        Render::RenderWorkerBase::ActiveScene timed(worker, 5, true);
        EXPECT_TRUE(timed.entered());
        Render::RenderWorkerBase::ActiveScene again(worker, 5, false);
        EXPECT_FALSE(again.entered());
        Render::RenderWorkerBase::ActiveScene timedAgain(worker, 5, true);
        EXPECT_FALSE(timedAgain.entered());
        EXPECT_EQ(2u, worker.activeSceneCount());
    }
    EXPECT_EQ(0u, worker.activeSceneCount());
    EXPECT_EQ((std::vector<std::string>{
                  "WARN|Render::RenderWorkerBase::RenderSection::RenderSection|recursive scene. index=5 num=2",
                  "WARN|Render::RenderWorkerBase::RenderSection::RenderSection|recursive scene. index=1000000005 num=2"}),
              log.withLevel("WARN"));
    Render::RenderWorkerBase::ActiveScene later(worker, 5, false);
    EXPECT_TRUE(later.entered());
}

} // namespace
