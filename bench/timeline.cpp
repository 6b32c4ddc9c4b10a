// Painting the timeline of a scene with 10,000 objects across 100 layers:
// a full repaint of the panel, and one step of horizontal and of vertical
// scrolling (what a scroll-bar arrow or a wheel notch repaints).
#include "DrawingServices.h"

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "event/EventService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int layerCount = 100;
constexpr int objectsPerLayer = 100;
constexpr int objectLength = 30;
constexpr int gap = 5;

// The program's services from the settings to the timeline panel, made
// once; the panel fills a 1600 x 900 main window.
struct Timeline {
    Timeline()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        services = std::make_unique<Bench::Services>([](int& argc, char** argv) {
            return std::unique_ptr<QGuiApplication>(std::make_unique<QApplication>(argc, argv));
        });
        auto& file = System::GlobalSetting::get();
        file.getOrCreateValue("Window", "w").text = "1600";
        file.getOrCreateValue("Window", "h").text = "900";
        for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
                 {"left", "0"}, {"top", "0"}, {"right", "1"}, {"bottom", "1"}, {"area", "4"}, {"hide", "0"}})
            file.getOrCreateValue("Window.edit", key).text = value;
        mouse = std::make_unique<System::Singleton<Window::WindowMouseService>>();
        windows = std::make_unique<System::Singleton<Window::WindowService>>();
        events = std::make_unique<System::Singleton<Event::EventService>>();
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        effects = std::make_unique<System::Singleton<Effect::EffectService>>();
        Effect::EffectService::setBuiltinRegistration(nullptr);
        undo = std::make_unique<System::Singleton<Undo::UndoService>>();
        edit = std::make_unique<System::Singleton<Edit::EditService>>();
        fill();
        panel = std::make_unique<System::Singleton<Component::EditComponent>>();
        Window::WindowService::instance()->updateLayout();
        QApplication::processEvents();
    }
    ~Timeline()
    {
        panel.reset();
        edit.reset();
        undo.reset();
        effects.reset();
        events.reset();
        windows.reset();
        mouse.reset();
        services.reset();
    }

    // Objects of 30 frames with gaps of 5, each layer shifted by a frame,
    // in one transaction.
    static void fill()
    {
        Edit::EditService& service = *Edit::EditService::instance();
        Edit::UpdateSection edit(&service);
        edit.updateLayer = true;
        for (int layer = 0; layer < layerCount; ++layer)
            for (int i = 0; i < objectsPerLayer; ++i) {
                const int start = i * (objectLength + gap) + layer;
                edit.scene->createObjectWithEffect(L"図形", layer, start, start + objectLength - 1);
            }
    }

    static Component::EditComponent& timeline() { return *Component::EditComponent::instance(); }
    static Edit::Scene& scene() { return *Edit::EditService::instance()->currentScene(); }

    std::unique_ptr<Bench::Services> services;
    std::unique_ptr<System::Singleton<Window::WindowMouseService>> mouse;
    std::unique_ptr<System::Singleton<Window::WindowService>> windows;
    std::unique_ptr<System::Singleton<Event::EventService>> events;
    std::unique_ptr<System::Singleton<Effect::EffectService>> effects;
    std::unique_ptr<System::Singleton<Undo::UndoService>> undo;
    std::unique_ptr<System::Singleton<Edit::EditService>> edit;
    std::unique_ptr<System::Singleton<Component::EditComponent>> panel;
};

Timeline& timeline()
{
    static Timeline instance;
    return instance;
}

// At 1 pixel a frame (the default zoom) about 1,300 frames and 25 rows are
// in view: some 900 objects are drawn.
void BM_TimelineFullRepaint(benchmark::State& state)
{
    Timeline& t = timeline();
    Edit::FrameZoom zoom = Timeline::scene().zoom;
    zoom.setValue(static_cast<int>(state.range(0)));
    Timeline::timeline().setFrameZoom(zoom, 0, true);
    for (auto _ : state)
        Timeline::timeline().procPaint();
    state.counters["rows"] = Timeline::timeline().visibleLayerCount;
    state.counters["frames"] = Timeline::timeline().visibleFrameCount;
    benchmark::DoNotOptimize(&t);
}
BENCHMARK(BM_TimelineFullRepaint)->Arg(10000)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One step to the right and back, as the scroll-bar arrows do; each
// repaints the ruler, the bar and the object area.
void BM_TimelineScrollFrames(benchmark::State& state)
{
    timeline();
    Edit::FrameZoom zoom = Timeline::scene().zoom;
    zoom.setValue(10000);
    Component::EditComponent& panel = Timeline::timeline();
    panel.setFrameZoom(zoom, 0, true);
    int first = 0;
    for (auto _ : state) {
        first = first == 0 ? Component::EditComponent::horizontalScrollStep : 0;
        panel.setScrollPosition(Timeline::scene().displayLayer, first);
    }
}
BENCHMARK(BM_TimelineScrollFrames)->Unit(benchmark::kMillisecond);

// One layer down and back, as the wheel over the header does; each
// repaints the header, the bar and the object area.
void BM_TimelineScrollLayers(benchmark::State& state)
{
    timeline();
    Component::EditComponent& panel = Timeline::timeline();
    int first = 0;
    for (auto _ : state) {
        first = first == 0 ? 1 : 0;
        panel.setScrollPosition(first, Timeline::scene().displayFrame);
    }
}
BENCHMARK(BM_TimelineScrollLayers)->Unit(benchmark::kMillisecond);

} // namespace
