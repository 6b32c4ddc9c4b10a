// One frame of a script filter: the instance, the preamble, the object
// values and a script body, on each run time. The body makes 1,000 API
// calls, as a script that draws many pieces does per frame; and a script
// that draws its object 1,000 times into a frame on the GPU. Ordinary
// script work for the cost of the run-time limit: an empty script (what
// each run costs), a loop of arithmetic, strings built and compared, and a
// generator coroutine resumed 10,000 times. And how long a project's text
// script (a project never allowed: a restricted state) that repeats one
// instruction on strings of 100 megabytes runs before the run-time limit
// (10 seconds) stops it. And one call of a script's own shader at 1080p
// whose loops take the script's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "DrawingServices.h"
#include "edit/Object.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/script/ScriptEffects.h"
#include "media/ResourceBuffer.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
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

void hugeStringLoop(benchmark::State& state, const char* engine, const char* body,
                    double limitSeconds = Plugin::LuaInstance::DefaultRunTimeLimit)
{
    Plugin::LuaInstance::setRunTimeLimit(limitSeconds);
    System::Singleton<Plugin::ScriptService> scripts;
    Plugin::registerScriptFunctions(Plugin::ScriptService::instance()->luaFunctions());
    Plugin::ScriptService::instance()->setProjectScriptsTrusted(false);
    Effect::EffectService registry;
    auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"bench");
    auto prototype = std::make_shared<Effect::ScriptFilter>(resource);
    prototype->setScriptData({L"bench", "\n"}, L"/scripts", nullptr, engine);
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
        // A run the limit stopped is not run again at the same frame.
        context.frame = frame;
        context.time = frame++;
        context.bindObject(object);
        auto instance = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context,
                                                                  Plugin::LuaInstance::TextSource::Project);
        try {
            instance->executeEffect(body);
            state.SkipWithError("the loop finished");
        } catch (const std::exception& e) {
            if (!std::strstr(e.what(), Plugin::LuaInstance::RunTimeExceeded))
                state.SkipWithError(e.what());
        }
    }
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
}

constexpr const char* ThousandCalls = "for i = 1, 1000 do obj.ox = obj.ox + RGB(i % 256, 0, 0) * 0 + size end\n";
constexpr const char* Empty = "\n";
constexpr const char* ArithmeticLoop = "local n = 0 for i = 1, 200000 do n = n + i % 7 end obj.ox = n\n";
constexpr const char* StringWork =
    "local t = {} for i = 1, 2000 do t[#t + 1] = 'item' .. i end local s = table.concat(t, ',') "
    "local c = 0 for i = 1, 2000 do if t[i] < s then c = c + #t[i] end end obj.ox = c\n";
constexpr const char* Generator =
    "local g = coroutine.wrap(function() for i = 1, 10000 do coroutine.yield(i) end end) "
    "local n = 0 for i = 1, 10000 do n = n + g() end obj.ox = n\n";

// One pixelshader call over a 1920 x 1080 object image whose loop weighs
// just under a loop budget in every pixel, under the script's run-time
// limit of 10 seconds: the call ends within the limit, drawn or with the
// limit's error (the label says which). Arguments: the loop's rounds, and
// its kind: 0 integer arithmetic, 1 sines and powers (which cost a
// software device far more than their weight).
void scriptShaderJustUnderBudget(benchmark::State& state)
{
    Bench::services();
    System::Singleton<Plugin::ScriptService> scripts;
    Plugin::registerScriptFunctions(Plugin::ScriptService::instance()->luaFunctions());
    Effect::EffectService registry;
    auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"bench");
    auto prototype = std::make_shared<Effect::ScriptFilter>(resource);
    const std::string script = "obj.pixelshader('count', 'object', nil, {" + std::to_string(state.range(0)) + ", " +
                               std::to_string(state.range(1)) + "})\n" +
                               R"(--[[pixelshader@count:
cbuffer constant0 : register(b0) { float rounds; float kind; };
float4 count(float4 position : SV_Position) : SV_Target
{
    uint n = uint(rounds), sum = uint(position.x) + uint(position.y);
    float f = position.x * 0.001;
    if (kind == 0) {
        for (uint i = 0; i < n; ++i)
            sum = sum * 1664525u + 1013904223u + i;
    } else {
        for (uint i = 0; i < n; ++i)
            f = sin(f * 1.7 + 0.3) + pow(abs(f) + 0.5, 1.3);
    }
    return float4(float(sum & 0xff) / 255.0 + frac(f), 0, 0, 1);
}
]]
)";
    prototype->setScriptData({L"bench", script}, L"/scripts", nullptr, "lua");
    auto effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->createInstance());
    effect->shareResource(*prototype);
    Edit::Scene scene(0, 0);
    scene.videoRate = 30;
    scene.videoScale = 1;
    auto object = std::make_shared<Edit::Object>(0, 0, 1000);
    object->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(), effect};
    Media::RenderBuffer frame;
    frame.createTexture2D(1920, 1080);
    frame.createRenderTargetView();
    Render::RenderObjectContext context;
    context.scene = &scene;
    context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    context.view.frameSizeSource = &frame;
    const float white[4] = {1, 1, 1, 1};
    bool drawn = false;
    for (auto _ : state) {
        context.bindObject(object);
        auto image = std::make_unique<Media::ResourceBuffer>(1920, 1080);
        image->clear(white);
        image = effect->filterVideo(context, std::move(image));
        // The shader writes green 0; a call that ended at the limit left
        // the image white.
        Platform::Gpu::Texture2DDesc desc = image->texture->desc();
        desc.usage = Platform::Gpu::Usage::Staging;
        desc.bindFlags = 0;
        std::shared_ptr<Platform::Gpu::Texture> staging;
        auto* d3d = Media::Direct3DService::Get();
        d3d->device->createTexture2D(desc, nullptr, &staging);
        d3d->context->copyResource(staging, image->texture);
        Platform::Gpu::MappedSubresource mapped;
        d3d->context->map(staging, &mapped);
        uint16_t green = 0;
        std::memcpy(&green, static_cast<const uint8_t*>(mapped.data) + sizeof green, sizeof green);
        d3d->context->unmap(staging);
        drawn = green == 0;
    }
    state.SetLabel(drawn ? "drawn" : "ended at the limit");
    const Platform::Gpu::Device& device = *Media::Direct3DService::Get()->device;
    state.counters["weight/s"] = device.loopWeightPerSecond();
    state.counters["loop limit"] = device.loopRoundLimit().value_or(0);
}

} // namespace

BENCHMARK_CAPTURE(scriptFilterFrame, EmptyScriptLuaJIT, "luaJIT", Empty);
BENCHMARK_CAPTURE(scriptFilterFrame, EmptyScriptLua, "lua", Empty);
BENCHMARK_CAPTURE(scriptFilterFrame, ThousandCallsLuaJIT, "luaJIT", ThousandCalls);
BENCHMARK_CAPTURE(scriptFilterFrame, ThousandCallsLua, "lua", ThousandCalls);
BENCHMARK_CAPTURE(scriptFilterFrame, ArithmeticLoopLuaJIT, "luaJIT", ArithmeticLoop);
BENCHMARK_CAPTURE(scriptFilterFrame, ArithmeticLoopLua, "lua", ArithmeticLoop);
BENCHMARK_CAPTURE(scriptFilterFrame, StringWorkLuaJIT, "luaJIT", StringWork);
BENCHMARK_CAPTURE(scriptFilterFrame, StringWorkLua, "lua", StringWork);
BENCHMARK_CAPTURE(scriptFilterFrame, GeneratorLuaJIT, "luaJIT", Generator);
BENCHMARK_CAPTURE(scriptFilterFrame, GeneratorLua, "lua", Generator);
// Each takes the whole limit; --benchmark_filter=-hugeStringLoop leaves them
// out.
constexpr const char* ConcatenationLoop =
    "local a = string.rep('a', 1e8) for i = 1, 1e12 do local t = a .. 'x' end";
constexpr const char* ComparisonLoop =
    "local a = string.rep('a', 1e8) local b = a .. 'b' for i = 1, 1e12 do if a < b then end end";
// Single instructions and calls that make hundreds of megabytes, looping
// (each caught, the memory cap's refusals too) under a limit of one
// second; the first of each, on new memory, takes seconds on a busy
// machine (providing the pages is most of it).
constexpr double OneSecond = 1.0;
constexpr const char* ManyOperands =
    "local a = string.rep('a', 2^24) while true do pcall(function() local s = "
    "a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a end) end";
// 60 operands: a result of 960 MB, which the memory cap refuses; 100
// operands of 8 MB: 800 MB.
constexpr const char* SixtyOperands =
    "local a = string.rep('a', 2^24) while true do pcall(function() local s = "
    "a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a.."
    "a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a end) end";
constexpr const char* HundredOperands =
    "local a = string.rep('a', 2^23) while true do pcall(function() local s = "
    "a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a.."
    "a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a.."
    "a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a end) end";
constexpr const char* RepeatHuge = "while true do pcall(function() local s = string.rep('ab', 2^28) end) end";
constexpr const char* ConcatHuge = "local t = {} for i = 1, 25 do t[i] = string.rep('a', 2^24) end "
                                   "while true do pcall(function() local s = table.concat(t) end) end";
constexpr const char* FormatHuge =
    "local a = string.rep('a', 2^24) while true do pcall(function() local s = "
    "string.format(string.rep('%s', 25), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a) end) end";
constexpr const char* UpperHuge =
    "local a = string.rep('a', 2^28) while true do pcall(function() local s = a:upper() end) end";
// table.insert at a position two billion places below the first value:
// the nils in between move up one by one (a minute a call, uncounted).
constexpr const char* InsertFarBelow = "while true do pcall(table.insert, {}, -2^31 + 2, 1) end";
BENCHMARK_CAPTURE(hugeStringLoop, InsertFarBelowLuaJIT, "luaJIT", InsertFarBelow, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, InsertFarBelowLua, "lua", InsertFarBelow, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ManyOperandsLuaJIT, "luaJIT", ManyOperands, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ManyOperandsLua, "lua", ManyOperands, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, SixtyOperandsLuaJIT, "luaJIT", SixtyOperands, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, SixtyOperandsLua, "lua", SixtyOperands, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, HundredOperandsLuaJIT, "luaJIT", HundredOperands, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, HundredOperandsLua, "lua", HundredOperands, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, RepeatHugeLuaJIT, "luaJIT", RepeatHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, RepeatHugeLua, "lua", RepeatHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ConcatHugeLuaJIT, "luaJIT", ConcatHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ConcatHugeLua, "lua", ConcatHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, FormatHugeLuaJIT, "luaJIT", FormatHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, FormatHugeLua, "lua", FormatHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, UpperHugeLuaJIT, "luaJIT", UpperHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, UpperHugeLua, "lua", UpperHuge, OneSecond)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ConcatenationLuaJIT, "luaJIT", ConcatenationLoop)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ConcatenationLua, "lua", ConcatenationLoop)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ComparisonLuaJIT, "luaJIT", ComparisonLoop)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(hugeStringLoop, ComparisonLua, "lua", ComparisonLoop)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(scriptObjectDraws, ThousandDrawsLuaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(scriptObjectDraws, ThousandDrawsLua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();

// Integer loops of 250 rounds weigh just under the first budget, of 4,000
// just under the third (cut twice first); sine loops of 300 rounds just
// under the first.
BENCHMARK(scriptShaderJustUnderBudget)
    ->Args({250, 0})
    ->Args({4000, 0})
    ->Args({300, 1})
    ->Args({4000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
