// Creating objects through edit transactions and asking which objects are
// visible at a frame: the two paths every timeline edit and every preview
// frame take through the project model.
#include "edit/EditService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int layerCount = 100;
constexpr int objectsPerLayer = 100;
constexpr int objectLength = 30;

// 10,000 objects over 100 layers, one transaction per object as the
// timeline makes them.
void fill(Edit::EditService& service)
{
    for (int layer = 0; layer < layerCount; ++layer)
        for (int i = 0; i < objectsPerLayer; ++i) {
            Edit::UpdateSection edit(&service);
            edit.updateLayer = true;
            const int start = i * (objectLength + 5) + layer;
            edit.scene->createObject(layer, start, start + objectLength - 1);
        }
}

void BM_CreateObjectsInTransactions(benchmark::State& state)
{
    for (auto _ : state) {
        System::Singleton<Undo::UndoService> undo;
        Edit::EditService service;
        fill(service);
        benchmark::DoNotOptimize(service.currentScene()->lastFrame);
    }
    state.SetItemsProcessed(state.iterations() * layerCount * objectsPerLayer);
}
BENCHMARK(BM_CreateObjectsInTransactions)->Unit(benchmark::kMillisecond);

void BM_VisibleObjectsAtFrame(benchmark::State& state)
{
    System::Singleton<Undo::UndoService> undo;
    Edit::EditService service;
    fill(service);
    const int lastFrame = service.currentScene()->lastFrame;
    int frame = 0;
    size_t found = 0;
    for (auto _ : state) {
        Edit::ReadSection read = service.acquireReadSection();
        auto objects = read.scene->getObjectsAtFrame(frame);
        found += objects.size();
        benchmark::DoNotOptimize(objects.data());
        frame = (frame + 7919) % (lastFrame + 1);
    }
    state.counters["objects/frame"] = benchmark::Counter(static_cast<double>(found) / state.iterations());
}
BENCHMARK(BM_VisibleObjectsAtFrame)->Unit(benchmark::kMicrosecond);

} // namespace
