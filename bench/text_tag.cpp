// Text tags over long spans that never close, or close only at the end: a
// match scans the text once, so the time grows with the length alone (the
// reported complexity is O(N)).
#include "media/TextTag.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void unclosedSpan(benchmark::State& state)
{
    const std::wstring open = L"#" + std::wstring(size_t(state.range(0)), L'a');
    const std::wstring closed = open + L">";
    const std::wstring size = L"s" + std::wstring(size_t(state.range(0)), L'1') + L",";
    for (auto _ : state) {
        benchmark::DoNotOptimize(Media::TextTag::match(open.c_str()));
        benchmark::DoNotOptimize(Media::TextTag::match(closed.c_str()));
        benchmark::DoNotOptimize(Media::TextTag::match(size.c_str()));
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(unclosedSpan)->RangeMultiplier(10)->Range(20'000, 2'000'000)->Unit(benchmark::kMillisecond)->Complexity();
