// Saving and loading a project of 10,000 objects, each with a two-effect
// chain of number, text and integer items: the paths that opening, saving
// and every automatic backup take.
#include "edit/EditService.h"
#include "edit/Project.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemText.h"
#include "effect/EffectService.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace {

constexpr int layerCount = 100;
constexpr int objectsPerLayer = 100;

class BenchInput : public Effect::EffectBase {
public:
    BenchInput()
        : EffectBase(L"ベンチ素材", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          x(items, L"X", 0.0, -10000.0, 10000.0, 0.1), y(items, L"Y", 0.0, -10000.0, 10000.0, 0.1),
          zoom(items, L"拡大率", 100.0, 0.0, 5000.0, 0.01), size(items, L"サイズ", 34, 1, 1000),
          text(items, L"テキスト", L"")
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<BenchInput>(); }
    Effect::EffectItemNumber x;
    Effect::EffectItemNumber y;
    Effect::EffectItemNumber zoom;
    Effect::EffectItemInteger size;
    Effect::EffectItemText text;
};

class BenchOutput : public Effect::EffectBase {
public:
    BenchOutput()
        : EffectBase(L"標準描画", Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo),
          alpha(items, L"透明度", 0.0, 0.0, 100.0, 0.1), rotation(items, L"回転", 0.0, -3600.0, 3600.0, 0.01)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<BenchOutput>(); }
    Effect::EffectItemNumber alpha;
    Effect::EffectItemNumber rotation;
};

struct Fixture {
    Effect::EffectService registry;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::filesystem::path folder;
    std::wstring path;

    Fixture()
    {
        registry.registerEffect<BenchInput>();
        registry.registerEffect<BenchOutput>();
        folder = std::filesystem::temp_directory_path() / ("plomer2-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        path = System::fromUtf8((folder / "bench.plp2").string());
        Edit::EditService& service = *Edit::EditService::instance();
        Edit::UpdateSection section(&service);
        section.updateLayer = true;
        for (int layer = 0; layer < layerCount; ++layer)
            for (int i = 0; i < objectsPerLayer; ++i) {
                const int start = i * 40 + layer;
                Edit::ObjectPtr object = section.scene->createObjectWithEffect(L"ベンチ素材", layer, start, start + 29);
                object->createSection(start + 15, nullptr);
                static_cast<BenchInput&>(*object->effects[0]).text.text = L"テキスト " + std::to_wstring(i);
            }
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BM_SaveProject10000Objects(benchmark::State& state)
{
    Fixture fixture;
    const Edit::Project& project = Edit::EditService::instance()->project;
    for (auto _ : state)
        project.saveProjectFile(fixture.path);
    state.SetItemsProcessed(state.iterations() * layerCount * objectsPerLayer);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(fixture.folder / "bench.plp2"));
}
BENCHMARK(BM_SaveProject10000Objects)->Unit(benchmark::kMillisecond);

void BM_LoadProject10000Objects(benchmark::State& state)
{
    Fixture fixture;
    Edit::EditService::instance()->project.saveProjectFile(fixture.path);
    for (auto _ : state) {
        Edit::Project project;
        const bool complete = project.loadProjectFile(fixture.path);
        benchmark::DoNotOptimize(complete);
        if (!complete || project.findScene(0)->getLayer(0).objects.size() != objectsPerLayer)
            state.SkipWithError("the project did not load completely");
    }
    state.SetItemsProcessed(state.iterations() * layerCount * objectsPerLayer);
}
BENCHMARK(BM_LoadProject10000Objects)->Unit(benchmark::kMillisecond);

} // namespace
