// The object settings window: building its blocks and rows for an object of
// 20 effects, one step of a number slider drag (the value written in its
// transaction, copied to the selection, and the preview's re-render asked of
// the video render worker), and the time from a key or a slider motion to
// its field showing it while a render frame of 1.5 s holds the project.
#include <benchmark/benchmark.h>

#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemText.h"
#include "effect/EffectService.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "render/RenderVideoWorker.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

// A slow frame: once `milliseconds` is set, the input of the next object
// rendered stands for a script or filter that keeps its frame that long;
// `inside` tells that a frame is in it.
struct SlowFrame {
    static inline std::atomic<int> milliseconds{0};
    static inline std::atomic<bool> inside{false};
};

constexpr wchar_t benchInput[] = L"計測素材";
constexpr wchar_t benchOutput[] = L"標準描画";
constexpr wchar_t benchFilter[] = L"計測フィルタ";
constexpr int filterCount = 18; // with the input and its output: 20 effects

// An effect with a row of each common kind.
template <const wchar_t* Name, uint8_t Role>
class BenchEffect : public Effect::EffectBase {
public:
    BenchEffect()
        : EffectBase(Name, Role, Effect::MediaVideo, Effect::MediaVideo), x(items, L"X", 0, -10000, 10000, 0.01),
          y(items, L"Y", 0, -10000, 10000, 0.01), size(items, L"サイズ", 100, 0, 5000), check(items, L"反転", false),
          color(items, L"色", 0xffffff), text(items, L"テキスト", L"")
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<BenchEffect>(); }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext& context) override
    {
        // The first object of the frame takes the whole wait.
        if (const int ms = Role == Effect::RoleInput ? SlowFrame::milliseconds.exchange(0) : 0; ms > 0) {
            SlowFrame::inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            SlowFrame::inside = false;
        }
        return EffectBase::inputVideo(context);
    }
    Effect::EffectDefine* getInputEffect() override
    {
        if (Role == Effect::RoleOutput)
            return Effect::EffectService::getInstance()->findEffectIf(benchInput);
        return nullptr;
    }
    Effect::EffectItemNumber x, y;
    Effect::EffectItemInteger size;
    Effect::EffectItemCheck check;
    Effect::EffectItemColor color;
    Effect::EffectItemString text;
};

// The program's services for one settings window, made once.
struct Program {
    Program()
    {
        folder = std::filesystem::temp_directory_path()
                 / ("plomer2-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder / "data");
        const std::filesystem::path shipped = std::filesystem::path(PLOMER2_SOURCE_DIR) / "resources" / "conf";
        for (const char* file : {"system.conf", "style.conf", "effect.conf"})
            std::filesystem::copy_file(shipped / file, folder / file, std::filesystem::copy_options::overwrite_existing);
        System::FileName::initializeVariableList(folder.wstring());
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("PLOMER2_GPU_DEVICE", "software", 0);
        if (std::filesystem::exists("/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"))
            setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        global = std::make_unique<System::Singleton<System::GlobalSetting>>();
        auto& file = System::GlobalSetting::get();
        file.getOrCreateValue("Window", "w").text = "1200";
        file.getOrCreateValue("Window", "h").text = "900";
        file.getOrCreateValue("Window", "zoom").text = "0";
        scopes.settings = std::make_unique<System::Singleton<Setting::SettingService>>();
        scopes.images = std::make_unique<System::Singleton<Media::ImageService>>();
        scopes.direct2D = std::make_unique<System::Singleton<Media::Direct2DService>>();
        scopes.direct3D = std::make_unique<System::Singleton<Media::Direct3DService>>();
        scopes.resources = std::make_unique<System::Singleton<Resource::ResourceService>>();
        scopes.events = std::make_unique<System::Singleton<Event::EventService>>();
        mouse = std::make_unique<Window::WindowMouseService>();
        scopes.window = std::make_unique<System::Singleton<Window::WindowService>>();
        registry = std::make_unique<Effect::EffectService>();
        registry->registerEffect<BenchEffect<benchInput, Effect::RoleInput>>();
        registry->registerEffect<BenchEffect<benchOutput, Effect::RoleOutput>>();
        registry->registerEffect<BenchEffect<benchFilter, Effect::RoleFilter>>();
        scopes.undo = std::make_unique<System::Singleton<Undo::UndoService>>();
        scopes.edit = std::make_unique<System::Singleton<Edit::EditService>>();
        scopes.panel = std::make_unique<System::Singleton<Component::SettingComponent>>();
        Edit::EditService& edit = *Edit::EditService::instance();
        {
            Edit::UpdateSection section(&edit);
            section.updateLayer = true;
            object = section.scene->createObjectWithEffect(benchInput, 0, 0, 299);
            other = section.scene->createObjectWithEffect(benchInput, 1, 0, 299);
            for (int i = 0; i < filterCount; ++i) {
                object->addEffectFromDefine(benchFilter);
                other->addEffectFromDefine(benchFilter);
            }
        }
        edit.addSelectObject(object, false);
        edit.addSelectObject(other, false);
        Window::WindowService::instance()->updateLayout();
    }
    ~Program()
    {
        scopes.panel.reset();
        scopes.edit.reset();
        scopes.undo.reset();
        registry.reset();
        scopes.window.reset();
        mouse.reset();
        scopes.events.reset();
        scopes.resources.reset();
        scopes.direct3D.reset();
        scopes.direct2D.reset();
        scopes.images.reset();
        scopes.settings.reset();
        global.reset();
        application.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<System::Singleton<System::GlobalSetting>> global;
    struct {
        std::unique_ptr<System::Singleton<Setting::SettingService>> settings;
        std::unique_ptr<System::Singleton<Media::ImageService>> images;
        std::unique_ptr<System::Singleton<Media::Direct2DService>> direct2D;
        std::unique_ptr<System::Singleton<Media::Direct3DService>> direct3D;
        std::unique_ptr<System::Singleton<Resource::ResourceService>> resources;
        std::unique_ptr<System::Singleton<Event::EventService>> events;
        std::unique_ptr<System::Singleton<Window::WindowService>> window;
        std::unique_ptr<System::Singleton<Undo::UndoService>> undo;
        std::unique_ptr<System::Singleton<Edit::EditService>> edit;
        std::unique_ptr<System::Singleton<Component::SettingComponent>> panel;
    } scopes;
    std::unique_ptr<Window::WindowMouseService> mouse;
    std::unique_ptr<Effect::EffectService> registry;
    Edit::ObjectPtr object;
    Edit::ObjectPtr other;
};

Program& program()
{
    static Program instance;
    return instance;
}

// Following the object from nothing: every block and row built, laid out
// and painted.
void rebuildTwentyEffects(benchmark::State& state)
{
    Program& p = program();
    Component::SettingComponent& panel = *Component::SettingComponent::instance();
    for (auto _ : state) {
        panel.setTarget({});
        panel.setTarget(p.object);
        // The blocks taken out are destroyed at the next turn of the loop.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.blocks.size());
    }
    state.counters["rows"] = static_cast<double>(
        [&] {
            size_t rows = 0;
            for (auto& block : panel.blocks)
                rows += block->itemControls.size();
            return rows;
        }());
}
BENCHMARK(rebuildTwentyEffects)->Unit(benchmark::kMillisecond);

// One step of a slider drag on the first filter's X with two objects
// selected; each step also asks the render worker for the preview frame, as
// the preview does when the object changes.
void dragNumberSliderStep(benchmark::State& state)
{
    Program& p = program();
    Component::SettingComponent& panel = *Component::SettingComponent::instance();
    panel.setTarget(p.object);
    Component::EffectItemNumberControl* row = nullptr;
    for (auto& block : panel.blocks)
        for (auto& control : block->itemControls)
            if (!row && block->effect->role == Effect::RoleFilter)
                row = dynamic_cast<Component::EffectItemNumberControl*>(control.get());
    if (!row) {
        state.SkipWithError("no number row");
        return;
    }
    Render::RenderVideoWorker worker;
    Event::EventInstance listener;
    int requests = 0;
    System::Singleton<Event::EventService>::instance()->addListener<Event::EventList::ObjectChanged>(
        &listener, [&](const Edit::ObjectPtr&) {
            ++requests;
            worker.requestRenderingFrame(Render::RenderTaskType::EditPreview, 0,
                                         [](int32_t, Media::RenderBuffer&, Anchor::AnchorList*) {});
        });
    row->startSlider->changeBeganCallback(row->startSlider);
    int step = 0;
    for (auto _ : state) {
        row->startSlider->setValue((step++ % 2000) * 0.01);
        row->startSlider->valueChangedCallback(row->startSlider);
    }
    row->startSlider->changeEndedCallback(row->startSlider);
    worker.sectionThread().waitAllTasks();
    worker.objectThread().waitAllTasks();
    state.counters["renderRequests"] = requests;
}
BENCHMARK(dragNumberSliderStep)->Unit(benchmark::kMillisecond);

// The first filter's X row, its object shown in the window.
Component::EffectItemNumberControl* filterNumberRow()
{
    Program& p = program();
    Component::SettingComponent& panel = *Component::SettingComponent::instance();
    panel.setTarget(p.object);
    for (auto& block : panel.blocks)
        for (auto& control : block->itemControls)
            if (block->effect->role == Effect::RoleFilter)
                if (auto* row = dynamic_cast<Component::EffectItemNumberControl*>(control.get()))
                    return row;
    return nullptr;
}

// A preview frame of the object that keeps the project for 1.5 s, on the
// render worker; true once the frame is inside its slow part.
bool startSlowFrame(Render::RenderVideoWorker& worker)
{
    constexpr int frameMilliseconds = 1500;
    constexpr auto frameNeverCame = std::chrono::seconds(30);
    SlowFrame::milliseconds = frameMilliseconds;
    worker.requestRenderingFrame(Render::RenderTaskType::EditPreview, 0,
                                 [](int32_t, Media::RenderBuffer&, Anchor::AnchorList*) {});
    const auto deadline = std::chrono::steady_clock::now() + frameNeverCame;
    while (!SlowFrame::inside)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

// After the keys or motions: whether all came within the frame, and the
// changes that waited for it go into the model.
void endSlowFrame(benchmark::State& state, Render::RenderVideoWorker& worker, double longestMicroseconds)
{
    state.counters["withinFrame"] = SlowFrame::inside ? 1 : 0;
    state.counters["longestMicroseconds"] = longestMicroseconds;
    SlowFrame::milliseconds = 0;
    worker.sectionThread().waitAllTasks();
    worker.objectThread().waitAllTasks();
    Edit::EditService& edit = *Edit::EditService::instance();
    edit.typedEdits.settle();
    state.counters["settled"] = edit.typedEdits.empty() ? 1 : 0;
}

// Motions kept within one slow frame.
constexpr int motionsPerFrame = 100;

// One motion of a slider drag on a number while the frame renders: from the
// motion to the field showing its value.
void sliderMotionDuringSlowFrame(benchmark::State& state)
{
    Component::EffectItemNumberControl* row = filterNumberRow();
    if (!row) {
        state.SkipWithError("no number row");
        return;
    }
    Control::SliderInputControl& slider = *row->startSlider;
    Render::RenderVideoWorker worker;
    if (!startSlowFrame(worker)) {
        state.SkipWithError("the frame never came");
        return;
    }
    slider.bar.procLButtonDown(0, 0);
    int32_t dx = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        slider.bar.procMouseDrag(++dx, 0);
        benchmark::DoNotOptimize(slider.valueText.data());
        longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    slider.bar.procPressEnd();
    endSlowFrame(state, worker, longest);
}
BENCHMARK(sliderMotionDuringSlowFrame)->Iterations(motionsPerFrame)->Unit(benchmark::kMicrosecond);

// One key typed into a number's field while the frame renders: from the key
// to the field showing it (the value read and written).
void numberKeyDuringSlowFrame(benchmark::State& state)
{
    Component::EffectItemNumberControl* row = filterNumberRow();
    if (!row) {
        state.SkipWithError("no number row");
        return;
    }
    Control::SliderInputControl& slider = *row->startSlider;
    Render::RenderVideoWorker worker;
    if (!startSlowFrame(worker)) {
        state.SkipWithError("the frame never came");
        return;
    }
    slider.beginEdit(true);
    double longest = 0;
    int keys = 0;
    for (auto _ : state) {
        // Four digits, then the field starts again: the value stays in range.
        if (keys++ % 4 == 0)
            slider.editor.selectAll();
        const auto start = std::chrono::steady_clock::now();
        slider.editor.procChar(L'1');
        benchmark::DoNotOptimize(slider.editor.text.data());
        longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    slider.editor.procKeyDown(Window::VirtualKey::Return);
    endSlowFrame(state, worker, longest);
}
BENCHMARK(numberKeyDuringSlowFrame)->Iterations(motionsPerFrame)->Unit(benchmark::kMicrosecond);

// For comparison, what every key and motion cost when it wrote the model in
// a transaction of its own: a transaction begun while the frame renders
// waits for the frame's end.
void transactionDuringSlowFrame(benchmark::State& state)
{
    program();
    Render::RenderVideoWorker worker;
    for (auto _ : state) {
        state.PauseTiming();
        if (!startSlowFrame(worker)) {
            state.SkipWithError("the frame never came");
            break;
        }
        state.ResumeTiming();
        Edit::UpdateSection section(Edit::EditService::instance());
        benchmark::DoNotOptimize(section.scene.get());
    }
    endSlowFrame(state, worker, 0);
}
BENCHMARK(transactionDuringSlowFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
