// What a script's shaders cost to compile, with the device's cache of
// compiled shaders empty (each shader is met as at its first use).
//
// BM_ScriptBlocks/N: N trivial shader blocks of one script compiled
// together (one compiler process for all, each tried on the device), as a
// script's first shader call compiles them; the counter "processes" is the
// compiler processes started per run, "compiled" the blocks compiled and
// "left_out" those past the script's total bound.
//
// BM_DeviceTrial/<shape>/<count>: `count` shaders of a shape compiled in
// one compiler process without the device's trial ("front_end_ms", per
// shader, the process's start shared) and with it ("with_trial_ms", the
// device's start in the process shared too): "trial_ms" is what the trial
// adds to a shader; with one shader, to the first shader of a script,
// which starts the device.
#include "ScriptFilterScene.h"
#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProcess.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Spirv.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Platform::Gpu;

namespace {

const std::filesystem::path& shaderCache = Bench::freshShaderCache();

// The program's device, which the compiles try shaders on.
Device& device()
{
    static std::shared_ptr<Device> shared = [] {
        DeviceOptions options;
        options.preferred = "software";
        std::shared_ptr<Device> made;
        if (failed(Device::create(options, &made)))
            throw std::runtime_error("no device");
        return made;
    }();
    return *shared;
}

void BM_ScriptBlocks(benchmark::State& state)
{
    device();
    uint64_t compiled = 0;
    uint64_t leftOut = 0;
    const uint64_t before = compilerProcessesStarted();
    int run = 0;
    for (auto _ : state) {
        // New shaders each run: none comes from the device's cache.
        std::vector<HlslSource> sources;
        for (int64_t i = 0; i < state.range(0); ++i) {
            const std::string name = "fill" + std::to_string(i);
            sources.push_back({"/scripts/bench.anm2." + name,
                               "cbuffer constant0 : register(b0) { float4 colour; };\nfloat4 " + name +
                                   "(float4 position : SV_Position) : SV_Target { return colour * " +
                                   std::to_string(run * 100000 + i + 1) + "; }\n",
                               name, "ps_5_0", true});
        }
        ++run;
        const std::vector<CompileResult> results = compileHlslAll(sources);
        for (const CompileResult& result : results) {
            if (result.succeeded)
                ++compiled;
            else if (result.messages.find("shaders took more than the limit") != std::string::npos)
                // Past the script's total bound: the rest are left out.
                ++leftOut;
            else
                throw std::runtime_error(result.messages);
        }
    }
    state.counters["processes"] =
        benchmark::Counter(double(compilerProcessesStarted() - before), benchmark::Counter::kAvgIterations);
    state.counters["compiled"] = benchmark::Counter(double(compiled), benchmark::Counter::kAvgIterations);
    state.counters["left_out"] = benchmark::Counter(double(leftOut), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScriptBlocks)->Arg(12)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

const char* const TrialShapes[] = {"plain", "table of 4096 float3 read three times", "32-case switch",
                                   "loop of 64 samples"};

std::string trialShape(int which, int unique)
{
    const std::string head = "Texture2D<float4> src : register(t0);\nSamplerState smp : register(s0);\n"
                             "cbuffer constant0 : register(b0) { float4 k; };\n";
    const std::string entry = "float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target\n{\n"
                              "    float4 c = src.Load(int3(pos.xy, 0)) * " +
                              std::to_string(unique + 1) + ";\n";
    switch (which) {
    case 0:
        return head + entry + "    return c * k;\n}\n";
    case 1: {
        std::string table = "static const float3 L[4096] = {";
        for (int i = 0; i < 4096; ++i)
            table += (i ? "," : "") + std::string("float3(") + std::to_string(i % 256) + ".0/256, " +
                     std::to_string((i * 7) % 256) + ".0/256, 0.5)";
        return head + table + "};\n" + entry +
               "    return float4(L[int(saturate(c.r) * 4095)].r, L[int(saturate(c.g) * 4095)].g, "
               "L[int(saturate(c.b) * 4095)].b, 1);\n}\n";
    }
    case 2: {
        std::string body = "    switch (int(pos.x + pos.y * 7) % 32) {\n";
        for (int i = 0; i < 32; ++i)
            body += "    case " + std::to_string(i) + ": return c * " + std::to_string(i) + ".5;\n";
        return head + entry + body + "    default: return c;\n    }\n}\n";
    }
    default:
        return head + entry +
               "    float4 s = 0;\n    for (int i = 0; i < 64; i++) s += src.Sample(smp, uv + float2(i, 0) / 512);\n"
               "    return s * c;\n}\n";
    }
}

void BM_DeviceTrial(benchmark::State& state)
{
    Device& program = device();
    const int64_t count = state.range(1);
    state.SetLabel(std::string(TrialShapes[state.range(0)]) + ", " + std::to_string(count) + " in one process");
    double frontEnd = 0, withTrial = 0;
    int unique = 0;
    for (auto _ : state) {
        for (const bool trial : {false, true}) {
            // New shaders each time: none comes from the device's cache.
            std::vector<CompilerProtocol::Request> requests;
            for (int64_t i = 0; i < count; ++i) {
                CompilerProtocol::Request request;
                request.name = "/scripts/bench.anm2.shape";
                request.source = trialShape(int(state.range(0)), unique++);
                request.entryPoint = "main";
                request.profile = "ps_5_0";
                request.warningsAsErrors = true;
                if (trial)
                    request.trial = {program.name(), Format::R16G16B16A16_FLOAT,
                                     program.loopRoundLimit().value_or(Spirv::NoLoopRoundLimit)};
                requests.push_back(request);
            }
            const auto start = std::chrono::steady_clock::now();
            for (const CompilerProtocol::Reply& reply : runCompilerProcesses(requests, compileBound()))
                if (!reply.succeeded)
                    throw std::runtime_error(reply.messages);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (trial ? withTrial : frontEnd) += seconds / double(count);
        }
    }
    // Per shader.
    state.counters["front_end_ms"] = benchmark::Counter(frontEnd * 1000, benchmark::Counter::kAvgIterations);
    state.counters["with_trial_ms"] = benchmark::Counter(withTrial * 1000, benchmark::Counter::kAvgIterations);
    state.counters["trial_ms"] = benchmark::Counter((withTrial - frontEnd) * 1000, benchmark::Counter::kAvgIterations);
}
// One shader alone (the trial starts the device in the compiler process),
// and eight in one process (the start shared).
BENCHMARK(BM_DeviceTrial)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
