// One frame of a script filter: the instance, the preamble, the object
// values and a script body, on each run time. The body makes 1,000 API
// calls, as a script that draws many pieces does per frame; and a script
// that draws its object 1,000 times into a frame on the GPU.
#include <benchmark/benchmark.h>

#include <memory>

#include "DrawingServices.h"
#include "edit/Object.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "media/RenderBuffer.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/script/ScriptEffects.h"
#include "media/ResourceBuffer.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "system/Singleton.h"

namespace {

void scriptFilterFrame(benchmark::State& state, const char* engine, const char* body)
{
    System::Singleton<Plugin::ScriptService> scripts;
    Plugin::registerScriptFunctions(Plugin::ScriptService::instance()->luaFunctions());
    Effect::EffectService registry;
    auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"bench");
    auto prototype = std::make_shared<Effect::ScriptFilter>(resource);
    prototype->setScriptData({L"bench", std::string("--track0:X,0,100,10\n--track@size:Size,0,100,5\n") + body},
                             L"/scripts", nullptr, engine);
    auto effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->createInstance());
    effect->shareResource(*prototype);
    Edit::Scene scene(0, 0);
    scene.videoRate = 30;
    scene.videoScale = 1;
    auto object = std::make_shared<Edit::Object>(0, 0, 1000);
    object->effects = {effect};
    Render::RenderObjectContext context;
    context.scene = &scene;
    int frame = 0;
    for (auto _ : state) {
        context.frame = frame;
        context.time = frame;
        context.bindObject(object);
        benchmark::DoNotOptimize(effect->filterVideo(context, nullptr));
        frame = (frame + 7) % 1000;
    }
}

// 1,000 draws of a 16 x 16 object image across a 128 x 64 frame, and the
// frame read back so that the GPU work is counted.
void scriptObjectDraws(benchmark::State& state, const char* engine)
{
    Bench::services();
    System::Singleton<Plugin::ScriptService> scripts;
    Plugin::registerScriptFunctions(Plugin::ScriptService::instance()->luaFunctions());
    Effect::EffectService registry;
    auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"bench");
    auto prototype = std::make_shared<Effect::ScriptFilter>(resource);
    prototype->setScriptData({L"bench", "for i = 1, 1000 do obj.draw(i % 112 - 56, i % 48 - 24) end\n"}, L"/scripts",
                             nullptr, engine);
    auto effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->createInstance());
    effect->shareResource(*prototype);
    Edit::Scene scene(0, 0);
    scene.videoRate = 30;
    scene.videoScale = 1;
    auto object = std::make_shared<Edit::Object>(0, 0, 1000);
    object->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(), effect};
    Media::RenderBuffer frame;
    frame.createTexture2D(128, 64);
    frame.createRenderTargetView();
    Render::RenderObjectContext context;
    context.scene = &scene;
    context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    context.view.frameSizeSource = &frame;
    const float white[4] = {1, 1, 1, 1};
    for (auto _ : state) {
        context.bindObject(object);
        auto image = std::make_unique<Media::ResourceBuffer>(16, 16);
        image->clear(white);
        benchmark::DoNotOptimize(effect->filterVideo(context, std::move(image)));
        benchmark::DoNotOptimize(frame.readImageBuffer());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

constexpr const char* ThousandCalls = "for i = 1, 1000 do obj.ox = obj.ox + RGB(i % 256, 0, 0) * 0 + size end\n";
constexpr const char* Empty = "\n";

} // namespace

BENCHMARK_CAPTURE(scriptFilterFrame, EmptyScriptLuaJIT, "luaJIT", Empty);
BENCHMARK_CAPTURE(scriptFilterFrame, EmptyScriptLua, "lua", Empty);
BENCHMARK_CAPTURE(scriptFilterFrame, ThousandCallsLuaJIT, "luaJIT", ThousandCalls);
BENCHMARK_CAPTURE(scriptFilterFrame, ThousandCallsLua, "lua", ThousandCalls);
BENCHMARK_CAPTURE(scriptObjectDraws, ThousandDrawsLuaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(scriptObjectDraws, ThousandDrawsLua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();
