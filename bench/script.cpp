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
// whose loops take the script's time, and the first calls of ordinary
// shaders and of shaders the device would compile for minutes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "DrawingServices.h"
#include "ScriptFilterScene.h"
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
#include "support/OrdinaryShaders.h"
#include "system/Singleton.h"

namespace {

namespace OrdinaryShaders = Test::OrdinaryShaders;

// Every shader the benchmarks compile is met as at its first use.
const std::filesystem::path& shaderCache = Bench::freshShaderCache();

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
    Bench::ScriptFilterScene scene(script, 1920, 1080);
    const float white[4] = {1, 1, 1, 1};
    bool drawn = false;
    for (auto _ : state) {
        // The shader writes green 0; a call that ended at the limit left
        // the image white.
        drawn = Bench::ScriptFilterScene::firstPixel(*scene.filter(white))[1] == 0;
    }
    state.SetLabel(drawn ? "drawn" : "ended at the limit");
    const Platform::Gpu::Device& device = *Media::Direct3DService::Get()->device;
    state.counters["weight/s"] = device.loopWeightPerSecond();
    state.counters["loop limit"] = device.loopRoundLimit().value_or(0);
}

// A table of `n` elements of `type` (`components` values each, multiples of
// 1/256) as HLSL.
std::string shaderTable(const char* type, int components, int n)
{
    std::string text = std::string("static const ") + type + " L[" + std::to_string(n) + "] = {";
    char value[32];
    for (int i = 0; i < n; ++i) {
        text += i ? "," : "";
        text += components == 1 ? "" : std::string(type) + "(";
        for (int c = 0; c < components; ++c) {
            std::snprintf(value, sizeof value, "%s%g", c ? "," : "", double((i * 37 + c * 11) % 256) / 256);
            text += value;
        }
        text += components == 1 ? "" : ")";
    }
    return text + "};\n";
}

// The first call of a script's pixel shader over a 1920 x 1080 image, with
// the device's cache of compiled shaders empty: the compile (the front
// end's and the device's, tried in the compiler's process), the editor's
// own pipeline and the pass. Ordinary shaders end drawn; the attacks end
// with the error (the label says which), both within the script's limit.
// Each shader writes alpha 0.5 over a white image.
struct FirstFrameShader {
    const char* name;
    std::string before; // declarations before the entry point
    std::string body;   // the entry point's body, after c = the input pixel
};

std::string channelIndex(const char* channel, int n)
{
    return std::string("L[int(round(saturate(c.") + channel + ") * " + std::to_string(n - 1) + "))]";
}

std::vector<FirstFrameShader> firstFrameShaders()
{
    std::vector<FirstFrameShader> shaders;
    for (int n : {64, 512, 4096}) {
        shaders.push_back({"float table read once", shaderTable("float", 1, n),
                           "    return float4(" + channelIndex("r", n) + ", c.gb, 0.5);\n"});
        shaders.push_back({"float table read three times", shaderTable("float", 1, n),
                           "    return float4(" + channelIndex("r", n) + ", " + channelIndex("g", n) + ", " +
                               channelIndex("b", n) + ", 0.5);\n"});
        shaders.push_back({"float3 table read once", shaderTable("float3", 3, n),
                           "    return float4(" + channelIndex("r", n) + ", 0.5);\n"});
        shaders.push_back({"float3 table read three times", shaderTable("float3", 3, n),
                           "    return float4(" + channelIndex("r", n) + ".r, " + channelIndex("g", n) + ".g, " +
                               channelIndex("b", n) + ".b, 0.5);\n"});
        shaders.push_back({"float4 table read once", shaderTable("float4", 4, n),
                           "    return float4(" + channelIndex("r", n) + ".rgb, 0.5);\n"});
        shaders.push_back({"float4 table read three times", shaderTable("float4", 4, n),
                           "    return float4((" + channelIndex("r", n) + " + " + channelIndex("g", n) + " + " +
                               channelIndex("b", n) + ").rgb, 0.5);\n"});
    }
    shaders.push_back({"curves", "", "    float3 g = pow(saturate(c.rgb), 2.2);\n"
                                     "    return float4(g * g * (3 - 2 * g), 0.5);\n"});
    shaders.push_back({"Gaussian kernel of 9 taps", OrdinaryShaders::GaussianWeights,
                       std::string(OrdinaryShaders::GaussianSum) + "    return float4(sum.rgb, 0.5);\n"});
    shaders.push_back({"fractal noise of 8 octaves", OrdinaryShaders::ValueNoise,
                       "    float sum = 0, amplitude = 0.5, frequency = 1;\n"
                       "    for (int octave = 0; octave < 8; octave++) {\n"
                       "        sum += amplitude * valueNoise(pos.xy / 64 * frequency);\n"
                       "        amplitude *= 0.5;\n        frequency *= 2;\n    }\n"
                       "    return float4(sum, c.g, c.b, 0.5);\n"});
    shaders.push_back({"5 x 5 median network", "",
                       R"(    float v[25];
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
            v[j * 5 + i] = src.Load(int3(int2(pos.xy) + int2(i - 2, j - 2), 0)).g;
)" + std::string(OrdinaryShaders::MedianExchanges) +
                           "    return float4(v[12], c.r, c.b, 0.5);\n"});
    {
        std::string body = "    switch (int(pos.x + pos.y * 7) % 32) {\n";
        for (int k = 0; k < 32; ++k)
            body += "    case " + std::to_string(k) + ": return float4(c.rgb * " + std::to_string(k) + ".0 / 32, 0.5);\n";
        shaders.push_back({"32-case switch", "", body + "    default: return 0.5;\n    }\n"});
    }
    // The attacks.
    {
        std::string body = "    float4 s = c;\n    switch (int(pos.x + pos.y * 7) % 2000) {\n";
        for (int k = 0; k < 2000; ++k)
            body += "    case " + std::to_string(k) + ": s = s * c.x + " + std::to_string(k) + ".5; break;\n";
        shaders.push_back({"attack: 2,000-case switch", "", body + "    }\n    return float4(s.rgb, 0.5);\n"});
    }
    {
        std::string body = "    float4 s = c;\n";
        for (int k = 0; k < 500; ++k)
            body += "    s += src.Sample(smp, pos.xy / 1920 + s.xy * " + std::to_string(k) + ".5);\n";
        shaders.push_back({"attack: 500 Sample", "SamplerState smp : register(s0);\n", body + "    return float4(s.rgb, 0.5);\n"});
    }
    {
        std::string body = "    float4 s = c;\n";
        for (int k = 0; k < 400; ++k)
            body += "    s += src.SampleGrad(smp, pos.xy / 1920 + s.xy * " + std::to_string(k) + ".5, s.zw, s.wz);\n";
        shaders.push_back(
            {"attack: 400 SampleGrad", "SamplerState smp : register(s0);\n", body + "    return float4(s.rgb, 0.5);\n"});
    }
    {
        const std::string line = "    s = s * c + float4(1.5, 2.5, 3.5, 4.5);\n";
        std::string body = "    float4 s = c;\n";
        while (body.size() < 1280000)
            body += line;
        shaders.push_back({"attack: 1.28 MB straight line", "", body + "    return float4(s.rgb, 0.5);\n"});
    }
    shaders.push_back({"attack: Direct3D's largest local array", "",
                       "    float4 a[4096];\n    for (int i = 0; i < 4096; i++) a[i] = i * c;\n"
                       "    return float4(a[int(pos.x * 97 + pos.y * 1031) % 4096].rgb, 0.5);\n"});
    shaders.push_back({"attack: a local array past Direct3D's", "",
                       "    float4 a[20000];\n    for (int i = 0; i < 20000; i++) a[i] = i * c;\n"
                       "    return float4(a[int(pos.x * 97 + pos.y * 1031) % 20000].rgb, 0.5);\n"});
    return shaders;
}

void scriptShaderFirstFrame(benchmark::State& state)
{
    const FirstFrameShader shader = firstFrameShaders()[size_t(state.range(0))];
    const std::string script = "obj.pixelshader('first', 'object', 'object')\n--[[pixelshader@first:\n"
                               "Texture2D<float4> src : register(t0);\n" +
                               shader.before +
                               "float4 first(float4 pos : SV_Position) : SV_Target\n{\n"
                               "    float4 c = src.Load(int3(pos.xy, 0));\n" +
                               shader.body + "}\n]]\n";
    Bench::ScriptFilterScene scene(script, 1920, 1080);
    const float grey[4] = {0.5f, 0.25f, 0.75f, 1};
    // Alpha 1 is half float 0x3c00: the image as it was.
    constexpr uint16_t OpaqueHalf = 0x3c00;
    bool drawn = false;
    for (auto _ : state)
        drawn = Bench::ScriptFilterScene::firstPixel(*scene.filter(grey))[3] != OpaqueHalf;
    state.SetLabel(std::string(shader.name) + (drawn ? ": drawn" : ": ended with the error"));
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
// Each shader once, at its first use: --benchmark_filter=scriptShaderFirstFrame.
BENCHMARK(scriptShaderFirstFrame)
    ->DenseRange(0, int(firstFrameShaders().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
