#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "edit/CommandLinks.h"
#include "media/RenderBuffer.h"
#include "render/CameraList.h"
#include "render/PreInputBuffer.h"
#include "render/RenderObjectContext.h"
#include "render/RenderTaskType.h"
#include "render/RenderWorkerBase.h"
#include "system/Config.h"
#include "worker/WorkerThread.h"

namespace Anchor {
class AnchorList;
}
namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit
namespace Media {
class Direct3DService;
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Render {

class ResourceCache;

// The picture worker: the section thread "RenderVideoWorker" takes frame
// requests and walks the scene under the shared edit lock; the object
// thread "RenderObjectWorkerVideo" runs all GPU work of the frames in the
// order the section queued it, at most 8 tasks behind.
class RenderVideoWorker : public RenderWorkerBase, public Edit::RenderViewLink {
public:
    static constexpr int32_t ObjectQueueBound = 8;
    static constexpr int32_t NoLayerLimit = 2147483647;

    // Called on the object thread once every task of the frame has run,
    // while the section thread holds the edit lock. The target and the
    // anchor list (null: none collected) are valid during the call only.
    using FrameCallback = std::function<void(int32_t frame, Media::RenderBuffer& target, Anchor::AnchorList* anchors)>;

    // A frame image that outlives its request.
    class RenderingBuffer : public PreInputBuffer {
    public:
        RenderingBuffer();
        Media::RenderBuffer buffer;
    };
    class RenderingResourceBuffer : public PreInputBuffer {
    public:
        std::unique_ptr<Media::ResourceBuffer> buffer;
    };

    using CameraEntry = Render::CameraEntry;

    // A clipping run of a section: the objects drawn into the mask, the
    // frame as it was before them and the last layer the mask clips
    // (0 until a following object fixes it). A run is pending while the
    // mask exists.
    struct ClippingState {
        std::shared_ptr<Media::RenderBuffer> mask;
        std::shared_ptr<RenderingResourceBuffer> savedFrame;
        int64_t endLayer = 0;
    };

    // Reads its settings and starts both threads.
    RenderVideoWorker();
    ~RenderVideoWorker() override;
    RenderVideoWorker(const RenderVideoWorker&) = delete;
    RenderVideoWorker& operator=(const RenderVideoWorker&) = delete;

    // What becomes of a frame a part of which could not be drawn.
    enum class Delivery {
        // Delivered as drawn; the user is told in one message what could
        // not be drawn and why, once for each kind of failure (the first
        // line of its reason), not once per object or per frame.
        AsDrawn,
        // Not delivered; frameFailure() tells why, and nothing is shown.
        WholeOnly,
    };
    // Called on the section thread when a frame asked for with
    // Delivery::WholeOnly was not delivered, with the reason (empty when
    // none is known).
    using FailureCallback = std::function<void(int32_t frame, const std::string& reason)>;
    // Returns at once; any thread.
    void requestRenderingFrame(RenderTaskType type, int32_t frame, FrameCallback callback,
                               Delivery delivery = Delivery::AsDrawn, FailureCallback failed = {});
    // Why a frame asked for with Delivery::WholeOnly was not delivered;
    // empty when it was, or when it is no longer among the last few
    // failures. Any thread.
    std::string frameFailure(int32_t frame) const;

    // Called on the section thread before each requested frame is built,
    // once the previous frame's GPU work has all run: the GPU image cache
    // restarts its per-frame upload count here. Bound at start-up (empty:
    // nothing to tell); any thread.
    void setFrameStartHook(std::function<void()> hook);

    // Queues the section of a scene at a frame on the object thread: the
    // target sized and cleared to the scene's background, then (unless the
    // scene is already being built on this worker) its objects, then the
    // closing flush. Runs on the thread building the render.
    // The cache (none: no named images) is handed to every object of the
    // section and must outlive its tasks.
    void buildSection(const Edit::Scene& scene, int32_t frame, Media::RenderBuffer& target, Anchor::AnchorList* anchors,
                      int32_t layerLimit, bool timeMode, double time, ResourceCache* cache = nullptr);

    // Renders nested inside the frame being built: called by an effect's
    // pre-input step on the section thread, under the edit lock the frame
    // holds. Each builds the scene's section at once, so that its tasks run
    // ahead of the calling object's own, and returns before the image
    // exists. A scene that reaches itself gives a cleared frame of its size
    // and background. Called on any other thread they throw.

    // Called on the object thread with the frame as a CPU image, or with
    // none when it could not be read back.
    using SceneImageCallback = std::function<void(std::shared_ptr<Media::ImageBuffer> image)>;
    void requestSceneImage(const Edit::Scene& scene, int32_t frame, SceneImageCallback callback);
    // The scene in time mode: objects that were on `frame`, evaluated at
    // `time`, layers up to `layerLimit`. The image is complete once the
    // object thread has run the tasks queued so far.
    std::shared_ptr<RenderingBuffer> renderSceneFrame(const Edit::Scene& scene, int32_t frame, double time,
                                                      int32_t layerLimit);
    // The scene in time mode at a fractional time; the callback runs on the
    // object thread with the image (valid during the call only).
    using SceneTimeCallback = std::function<void(Media::RenderBuffer* image)>;
    void renderSceneAtTime(const Edit::Scene& scene, double time, int32_t layerLimit, SceneTimeCallback callback);

    // The steps of the layer walk, on the thread building the section. The
    // context is the section's; each queued task takes its own copy.
    // Queues one drawable object into the context's view target.
    void renderObject(RenderObjectContext& context, const std::shared_ptr<Edit::Object>& object);
    // Queues one control object's control pass.
    void renderControlObject(RenderObjectContext& context, const std::shared_ptr<Edit::Object>& object);
    // Closes the open camera group, if any: its objects far to near, the
    // camera's closing pass, then the objects the camera leaves flat.
    void flushCameraObjects(RenderObjectContext& context, CameraList& cameras);
    // Draws a clipping object into the run's mask, starting a run first.
    void renderClippingObject(RenderObjectContext& context, ClippingState& clipping,
                              const std::shared_ptr<Edit::Object>& object);
    // Closes the pending clipping run, if any: the frame keeps what was
    // drawn since the run began only where the mask covers it.
    void flushClipping(RenderObjectContext& context, ClippingState& clipping);

    Worker::WorkerThread& sectionThread() { return *sectionThread_; }
    Worker::WorkerThread& objectThread() { return *objectThread_; }
    // See RenderWorkerBase::requestStop and stopThreads; the destructor
    // stops them too.
    void requestStop() { RenderWorkerBase::requestStop(*sectionThread_, *objectThread_); }
    void stop() { stopThreads(*sectionThread_, *objectThread_); }

    // "Render.video" switches, changed by the view commands inside their
    // edit transaction.
    void setVideoSetting(const char* key, int value) override;

    // The frame the player's clock has reached: playback requests for
    // earlier frames are skipped.
    std::atomic<int32_t> playbackFrame{0};
    // The last drawn object's image; touched only on the object thread.
    std::unique_ptr<Media::ResourceBuffer> previousObject;
    // Limit of each render's image cache, in pixels.
    int32_t temporaryImageCacheSize = 0;
    // Premultiplied tint of clipping masks shown in the preview.
    std::array<float, 4> clippingMaskTint{0, 0, 0, 0};

    // The view switches of "Render.video". Guarded by the edit lock: the
    // main thread writes them only inside an edit transaction (exclusive,
    // setVideoSetting); the section and object threads read them while the
    // frame's build holds the lock shared. The main thread reads them freely.
    int gridXY = 0;
    int cameraGrid = 1;
    int visibleClippingObject = 1;
    int cameraFreeView = 0;

private:
    // Whether the callback was given the frame.
    bool renderFrame(RenderTaskType type, int32_t frame, const FrameCallback& callback, Delivery delivery);
    void noteFrameFailure(int32_t frame, std::string reason);
    // Tells the user that a part of a frame delivered as drawn could not be
    // drawn, unless a failure of the same kind was told already.
    void tellFrameFailure(int32_t frame, const std::string& reason);
    // Throws unless the calling thread is building a frame of this worker.
    void requireFrameThread(const char* place) const;
    // Builds a nested section into a shared target, and keeps the target
    // and cache alive until the tasks queued so far have run, even when
    // building fails.
    void buildNested(const Edit::Scene& scene, int32_t frame, const std::shared_ptr<void>& owner,
                     Media::RenderBuffer& target, const std::shared_ptr<ResourceCache>& cache, int32_t layerLimit,
                     bool timeMode, double time);
    // Queues an object task; `keepAlive` is held by the task (the buffers
    // its context's raw pointers refer to).
    void queueObject(RenderObjectContext& context, const std::shared_ptr<Edit::Object>& object,
                     std::shared_ptr<const void> keepAlive);
    void compositeClipping(RenderObjectContext& context, Media::RenderBuffer& mask, Media::ResourceBuffer& savedFrame);

    Media::Direct3DService* direct3d_;
    Edit::EditService* edit_;
    // The section thread while it renders a frame, so that nested renders
    // know the edit lock is held and the active scenes are theirs.
    std::atomic<std::thread::id> frameThread_{};

    std::mutex frameStartMutex_;
    std::function<void()> frameStartHook_;
    // The last frames that could not be delivered, with their reasons.
    static constexpr size_t KeptFrameFailures = 8;
    mutable std::mutex failureMutex_;
    std::deque<std::pair<int32_t, std::string>> failedFrames_;
    // The kinds of failure told to the user so far (guarded by
    // failureMutex_); further kinds past the bound are only logged.
    static constexpr size_t MaxToldFailures = 32;
    std::set<std::string> toldFailures_;
    System::Config::Section settings_{"Render.video"};
    System::Config::Int gridXYParameter_{settings_, "GridXY", &gridXY, 0};
    System::Config::Int cameraGridParameter_{settings_, "CameraGrid", &cameraGrid, 1};
    System::Config::Int visibleClippingParameter_{settings_, "VisibleClippingObject", &visibleClippingObject, 1};
    System::Config::Int cameraFreeViewParameter_{settings_, "CameraFreeView", &cameraFreeView, 0};
    std::optional<System::Config::SectionBinding> settingsBinding_;

    // The target of requested frames, kept from one frame to the next
    // (its image and read-back buffers: made anew, every frame paid for
    // fresh pages). Made and reset on the section thread between frames,
    // drawn into by the object thread during one.
    std::unique_ptr<Media::RenderBuffer> frameTarget_;

    std::unique_ptr<Worker::WorkerThread> sectionThread_;
    std::unique_ptr<Worker::WorkerThread> objectThread_;
};

} // namespace Render
