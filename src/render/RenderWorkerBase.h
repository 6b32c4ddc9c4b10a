#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>

namespace Edit {
class Object;
}
namespace Worker {
class WorkerThread;
}

namespace Render {

// The part both render workers share: the scenes whose sections are being
// built on the worker right now, so that a scene reaching itself through
// nested scenes is stopped at its second visit.
class RenderWorkerBase {
public:
    // Time-mode sections of a scene are told apart from its normal ones.
    static constexpr int64_t TimeModeKeyOffset = 1000000000;

    // A group control met on the walk and the last layer it governs.
    struct GroupEntry {
        std::shared_ptr<Edit::Object> object;
        int64_t lastLayer = 0;
    };

    // Enters a scene for the life of one section. A scene already entered
    // is refused with a warning; the section then builds nothing.
    class ActiveScene {
    public:
        ActiveScene(RenderWorkerBase& worker, int32_t sceneId, bool timeMode);
        ~ActiveScene();
        ActiveScene(const ActiveScene&) = delete;
        ActiveScene& operator=(const ActiveScene&) = delete;

        bool entered() const { return entered_; }

    private:
        RenderWorkerBase& worker_;
        int64_t key_;
        bool entered_;
    };

    // Sets up a worker's section and object thread, right after they were
    // made: the main thread waits for them, so a plug-in call on them must
    // not wait for the main thread (edit sections are refused); and an
    // effect that fails costs its part of the render, never the editor: the
    // failure is logged and shown once, not rethrown on the main thread.
    static void prepareThreads(Worker::WorkerThread& section, Worker::WorkerThread& object);
    // Asks both threads to stop, without waiting: the running object ends
    // at its next filter.
    static void requestStop(Worker::WorkerThread& section, Worker::WorkerThread& object);
    // Stops both threads, the object thread first: the section thread may
    // be waiting for its tasks, which end early once it stops, and its stop
    // drops the rest; the section's wait still lasts until the object task
    // that runs (and uses the section's stack) has ended. Stopped the other
    // way round, the section's wait would outlast the stop limit and its
    // thread would be left running into the worker.
    static void stopThreads(Worker::WorkerThread& section, Worker::WorkerThread& object);

    // Every top-level render starts with an empty set; nested renders keep
    // it.
    void clearActiveScenes() { activeScenes_.clear(); }
    size_t activeSceneCount() const { return activeScenes_.size(); }

private:
    // Touched only by the thread building a section of this worker.
    std::unordered_set<int64_t> activeScenes_;
};

} // namespace Render
