// Saving and opening projects of 1,000, 10,000 and 100,000 objects made of
// the program's own effects, through the paths the File menu, the automatic
// backup and the resume file take. The counters show how the cost grows with
// the size: time and bytes per object, the peak resident size of the whole
// process while the project is read, what the open project keeps, and the
// file's size.
//
// The objects mix what a long edit holds, one kind after another: a video
// file with a key frame, an image file under a blur, a text with a border,
// a figure under a colour correction, and a filter object with a blur and a
// colour correction, on 100 layers.
#include "DrawingServices.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <malloc.h>

namespace {

constexpr int layerCount = 100;
constexpr int objectLength = 30;
constexpr int gap = 5;
constexpr double bytesPerMiB = 1024.0 * 1024.0;
constexpr double bytesPerKiB = 1024.0;

// The resident and peak resident sizes of the process in bytes, from
// /proc/self/status.
struct Resident {
    double now = 0;
    double peak = 0;
};

Resident resident()
{
    Resident sizes;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        double kib = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %lf kB", &kib) == 1)
            sizes.now = kib * bytesPerKiB;
        else if (std::sscanf(line.c_str(), "VmHWM: %lf kB", &kib) == 1)
            sizes.peak = kib * bytesPerKiB;
    }
    return sizes;
}

// Returns freed memory to the system and starts the peak resident size
// again from the present size, so that the next peak is the next step's own.
Resident restartPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return resident();
}

// The program's services up to the edit service, with every built-in
// effect registered as at start-up; made once.
struct Program {
    Program()
    {
        Bench::services();
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        effects = std::make_unique<System::Singleton<Effect::EffectService>>();
        Effect::EffectService::setBuiltinRegistration(nullptr);
        undo = std::make_unique<System::Singleton<Undo::UndoService>>();
        edit = std::make_unique<System::Singleton<Edit::EditService>>();
        folder = Bench::services().folder / "projects";
        std::filesystem::create_directories(folder);
    }
    ~Program()
    {
        edit.reset();
        undo.reset();
        effects.reset();
    }

    // The project of `count` objects, written once and then kept on disk.
    const std::wstring& project(int count)
    {
        std::wstring& path = files[count];
        if (path.empty()) {
            path = (folder / ("objects-" + std::to_string(count) + ".plp2")).wstring();
            fill(count);
            if (!Edit::EditService::instance()->saveProject(path, true))
                std::fprintf(stderr, "the project of %d objects could not be saved\n", count);
            Edit::EditService::instance()->closeProject();
        }
        return path;
    }

    static void fill(int count)
    {
        Edit::EditService& service = *Edit::EditService::instance();
        service.closeProject();
        Edit::UpdateSection section(&service);
        section.updateLayer = true;
        for (int n = 0; n < count; ++n) {
            const int layer = n % layerCount;
            const int start = (n / layerCount) * (objectLength + gap) + layer;
            const int end = start + objectLength - 1;
            const std::wstring number = std::to_wstring(n);
            Edit::ObjectPtr object;
            switch (n % 5) {
            case 0:
                object = section.scene->createObjectWithEffect(L"動画ファイル", layer, start, end);
                Effect::findFirstFileItem(object->effects[0]->items)
                    ->setFilePath((L"/media/footage/clip" + number + L".mp4").c_str());
                object->createSection(start + objectLength / 2, nullptr);
                break;
            case 1:
                object = section.scene->createObjectWithEffect(L"画像ファイル", layer, start, end);
                Effect::findFirstFileItem(object->effects[0]->items)
                    ->setFilePath((L"/media/stills/still" + number + L".png").c_str());
                object->addEffectFromDefine(L"ぼかし");
                break;
            case 2:
                object = section.scene->createObjectWithEffect(L"テキスト", layer, start, end);
                setText(*object->effects[0], L"テロップ " + number);
                object->addEffectFromDefine(L"縁取り");
                break;
            case 3:
                object = section.scene->createObjectWithEffect(L"図形", layer, start, end);
                object->addEffectFromDefine(L"色調補正");
                break;
            default:
                object = section.scene->createObjectWithEffect(L"フィルタオブジェクト", layer, start, end);
                object->addEffectFromDefine(L"ぼかし");
                object->addEffectFromDefine(L"色調補正");
                break;
            }
        }
    }

    // The multi-line text item's value, in its file form.
    static void setText(Effect::EffectBase& effect, const std::wstring& text)
    {
        for (Effect::EffectItem* item : effect.items)
            if (item->kind == Effect::EffectItem::KindText)
                item->fromString(System::toUtf8(text));
    }

    std::unique_ptr<System::Singleton<Effect::EffectService>> effects;
    std::unique_ptr<System::Singleton<Undo::UndoService>> undo;
    std::unique_ptr<System::Singleton<Edit::EditService>> edit;
    std::filesystem::path folder;
    std::map<int, std::wstring> files;
};

Program& program()
{
    static Program instance;
    return instance;
}

void setCounters(benchmark::State& state, int count, const std::wstring& path)
{
    const double objects = double(count);
    state.SetItemsProcessed(state.iterations() * count);
    // Seconds per object, shown with a unit prefix (u for microseconds).
    state.counters["time_per_object"] =
        benchmark::Counter(objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["file_bytes_per_object"] = double(std::filesystem::file_size(path)) / objects;
}

// The File menu's open: the open project is closed, the file read into a
// new one, its scene made current. The close of the one before is not timed.
void BM_LoadProject(benchmark::State& state)
{
    const int count = int(state.range(0));
    Program& p = program();
    const std::wstring& path = p.project(count);
    Edit::EditService& service = *Edit::EditService::instance();
    double peak = 0, held = 0, base = 0;
    for (auto _ : state) {
        state.PauseTiming();
        service.closeProject();
        base = restartPeak().now;
        state.ResumeTiming();
        const bool loaded = service.loadProject(path, false, true, false);
        state.PauseTiming();
        peak = std::max(peak, resident().peak);
        // What the open project keeps, once the memory freed on the way is
        // given back.
        held = restartPeak().now;
        if (!loaded || service.currentScene()->getLayer(0).objects.size() != size_t(count / layerCount))
            state.SkipWithError("the project did not load completely");
        state.ResumeTiming();
    }
    setCounters(state, count, path);
    state.counters["peak_MiB"] = peak / bytesPerMiB;
    state.counters["peak_bytes_per_object"] = (peak - base) / count;
    state.counters["held_bytes_per_object"] = (held - base) / count;
    service.closeProject();
}
BENCHMARK(BM_LoadProject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save of an open project under its own name, as the automatic backup
// and the resume file write it.
void BM_SaveProject(benchmark::State& state)
{
    const int count = int(state.range(0));
    Program& p = program();
    const std::wstring& path = p.project(count);
    Edit::EditService& service = *Edit::EditService::instance();
    service.loadProject(path, false, true, false);
    const std::wstring copy = (p.folder / ("saved-" + std::to_string(count) + ".plp2")).wstring();
    const Resident before = restartPeak();
    for (auto _ : state) {
        if (!service.saveProject(copy, true))
            state.SkipWithError("the project was not saved");
    }
    setCounters(state, count, copy);
    const double peak = resident().peak;
    state.counters["peak_MiB"] = peak / bytesPerMiB;
    state.counters["peak_bytes_per_object"] = (peak - before.now) / count;
    service.closeProject();
}
BENCHMARK(BM_SaveProject)->Arg(1000)->Arg(10000)->Arg(88000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ctrl+S of an open project under its own name: the check that no other
// program changed the file since this editor last wrote it, the save, and
// the stamp of what was written. Against BM_SaveProject, which writes the
// same file without the check, this is what the check costs. The project
// of 88,000 objects is a file of 47 MB.
void BM_CtrlSaveProject(benchmark::State& state)
{
    const int count = int(state.range(0));
    Program& p = program();
    const std::wstring& path = p.project(count);
    Edit::EditService& service = *Edit::EditService::instance();
    service.loadProject(path, false, true, false);
    const std::wstring copy = (p.folder / ("ctrl-saved-" + std::to_string(count) + ".plp2")).wstring();
    // Saved once under the new name, as Save As does: later saves check it.
    service.project.path = copy;
    if (!service.saveProject(copy, false))
        state.SkipWithError("the project was not saved");
    for (auto _ : state) {
        if (!service.saveCurrentProject())
            state.SkipWithError("the project was not saved");
    }
    setCounters(state, count, copy);
    service.closeProject();
}
BENCHMARK(BM_CtrlSaveProject)->Arg(1000)->Arg(10000)->Arg(88000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
