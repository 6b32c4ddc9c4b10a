// The value of one number parameter at one frame, per movement: this runs
// for every movable parameter of every object of every rendered frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectService.h"
#include "render/RenderObjectContext.h"

namespace {

// Gives all three grouped items the same text but times only the value of X. `sections` holds the
// frames at which the object's inner sections start; empty means the object is undivided.
void valueAtFrame(benchmark::State& state, const char* text, std::vector<int> sections)
{
    Effect::EffectService service;
    Effect::EffectItemList items;
    Effect::EffectItemNumber x(items, L"X", 0, -100000, 100000, 0.01);
    Effect::EffectItemNumber y(items, L"Y", 0, -100000, 100000, 0.01);
    Effect::EffectItemNumber z(items, L"Z", 0, -100000, 100000, 0.01);
    Effect::EffectItemNumberGroup group(items, {&x, &y, &z});
    for (auto* item : {&x, &y, &z})
        item->fromString(text);
    auto object = std::make_shared<Edit::Object>(0, 0, 1000);
    object->sectionStarts = std::move(sections);
    Render::RenderObjectContext context;
    int frame = 0;
    for (auto _ : state) {
        // One context serves all passes, so frame and time are set again before the object is
        // bound and the value is read.
        context.frame = frame;
        context.time = frame;
        context.bindObject(object);
        benchmark::DoNotOptimize(x.getValue(context));
        // 7 and 1000 share no factor, so all frames from 0 to 999 come up before one repeats; 994,
        // for example, is followed by 1.
        frame = (frame + 7) % 1000;
    }
}

} // namespace

BENCHMARK_CAPTURE(valueAtFrame, NoMove, "12.5", {});
// Starts at 300 and 600 cut the object into three sections, which need four values, one for each
// boundary.
BENCHMARK_CAPTURE(valueAtFrame, LinearMove, "0,10,30,50,直線移動,3", {300, 600});
BENCHMARK_CAPTURE(valueAtFrame, LinearSpeed, "0,10,30,50,直線移動(時間制御),0", {300, 600});
BENCHMARK_CAPTURE(valueAtFrame, InterpolationMove, "0,10,30,50,補間移動,3", {300, 600});
BENCHMARK_CAPTURE(valueAtFrame, InterpolationSpeed, "0,10,30,50,補間移動(時間制御),0", {300, 600});
BENCHMARK_CAPTURE(valueAtFrame, RandomMove, "0,100,ランダム移動,4|15", {});
