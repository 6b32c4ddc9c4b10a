#pragma once

#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "worker/WorkerThread.h"

#include <future>
#include <string>

namespace RenderTest {

// The settings the render workers read when they start: the size of the
// temporary-image cache in bytes (one 1080p float frame by default) and the
// colour of the clipping mask.
struct RenderSettings {
    explicit RenderSettings(const char* imageCacheBytes = "16588800")
    {
        auto* s = scope.instance();
        s->config.value("TemporaryImageCacheSize").text = imageCacheBytes;
        s->color.value("ClippingObjectMask").text = "FF000080";
    }
    System::Singleton<Setting::SettingService> scope;
};

// Holds a worker thread until the returned promise is kept, so that tasks
// added meanwhile wait in its queue.
inline std::promise<void> holdWorkerThread(Worker::WorkerThread& thread)
{
    std::promise<void> gate;
    std::promise<void> holding;
    auto released = gate.get_future().share();
    thread.addTask(0, [released, &holding] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();
    return gate;
}

} // namespace RenderTest
