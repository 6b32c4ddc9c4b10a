// The latency from a preview request to the frame on screen, for the scene
// of the render benchmark (RenderFrameScene.h) in the preview panel on the
// offscreen window system: the current frame is changed, the panel asks
// the video worker for it, the frame is read back on the render thread,
// posted to the main thread, turned into a picture and painted. Each
// iteration waits until the panel has painted the frame it asked for.
//
// BM_PreviewLatency/0: the video, the blurred image and the figure;
// /1: an empty frame (read-back, hand-over and painting alone).
#include "RenderFrameScene.h"

#include "component/PreviewEditComponent.h"
#include "system/GlobalSetting.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace RenderFrameScene;

constexpr int WindowWidth = 1280, WindowHeight = 800;

struct Preview {
    Preview()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        Program& p = program();
        auto& file = System::GlobalSetting::get();
        file.getOrCreateValue("Window", "w").text = std::to_string(WindowWidth);
        file.getOrCreateValue("Window", "h").text = std::to_string(WindowHeight);
        file.getOrCreateValue("Window", "zoom").text = "0";
        mouse = std::make_unique<Window::WindowMouseService>();
        window = std::make_unique<System::Singleton<Window::WindowService>>();
        // Listeners before and after the panel's own time its hand-over of
        // each frame on the main thread.
        before = std::make_unique<Event::EventInstance>();
        p.events.instance()->addListener<Event::EventList::RenderedFrame>(
            before.get(), [this](Render::RenderTaskType, int) { handOverStart = std::chrono::steady_clock::now(); });
        panel = std::make_unique<System::Singleton<Component::PreviewEditComponent>>();
        Window::WindowService::instance()->updateLayout();
        listener = std::make_unique<Event::EventInstance>();
        p.events.instance()->addListener<Event::EventList::RenderedFrame>(
            listener.get(), [this](Render::RenderTaskType type, int) {
                if (type != Render::RenderTaskType::EditPreview)
                    return;
                ++shown;
                handOver += std::chrono::steady_clock::now() - handOverStart;
            });
    }

    // Changes the current frame and runs the main loop until the panel has
    // painted the frame it asked for.
    void showFrame(int32_t frame)
    {
        const uint64_t before = shown;
        Edit::EditService::instance()->setCurrentFrame(frame);
        while (shown == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }

    std::unique_ptr<QApplication> application;
    std::unique_ptr<Window::WindowMouseService> mouse;
    std::unique_ptr<System::Singleton<Window::WindowService>> window;
    std::unique_ptr<System::Singleton<Component::PreviewEditComponent>> panel;
    std::unique_ptr<Event::EventInstance> before;
    std::unique_ptr<Event::EventInstance> listener;
    uint64_t shown = 0;
    std::chrono::steady_clock::time_point handOverStart;
    std::chrono::steady_clock::duration handOver{};
};

Preview& preview()
{
    static Preview made;
    return made;
}

void BM_PreviewLatency(benchmark::State& state)
{
    Preview& v = preview();
    Program& p = program();
    p.showFiltered(false);
    p.show(state.range(0) == 0 ? std::vector<int>{VideoLayer, ImageLayer, FigureLayer} : std::vector<int>{});
    int32_t frame = 0;
    // The first frame fills the caches.
    v.showFrame(1);
    v.showFrame(frame);
    v.handOver = {};
    const uint64_t first = v.shown;
    for (auto _ : state)
        v.showFrame(++frame % 2);
    // Main-thread time per frame: picture made from the frame and painted.
    const uint64_t frames = std::max<uint64_t>(v.shown - first, 1);
    state.counters["main_ms"] =
        std::chrono::duration<double, std::milli>(v.handOver).count() / double(frames);
    state.SetLabel(state.range(0) == 0 ? "all three" : "empty frame");
}

} // namespace

BENCHMARK(BM_PreviewLatency)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
