// What a script's shaders cost to compile.
//
// BM_ScriptBlocks/N: N trivial shader blocks of one script compiled
// together (one compiler process for all), as a script's first shader call
// compiles them; the counter "processes" is the compiler processes started
// per run, "compiled" the blocks compiled and "left_out" those past the
// script's total bound.
//
// BM_DeviceCompileAtBound/<shape>: the device's own compile (pipeline
// creation, inside the program) of the costliest shapes measured, each
// sized just within the bounds of Spirv::deviceCompileRefusal: chains of
// fused multiply-adds and of inverse trigonometry at the code bound, an
// array written element by element and a table written whole at the
// stored-element bound, and Direct3D's largest indexable array. Each
// iteration compiles a new pipeline; processor time is the figure (a
// software device compiles on the calling thread); "peak_MiB" is the
// process's peak resident memory after the run.
#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProcess.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/SpirvMeasure.h"
#include "platform/process/Memory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Platform::Gpu;

namespace {

constexpr double BytesPerMebibyte = 1 << 20;

void BM_ScriptBlocks(benchmark::State& state)
{
    std::vector<HlslSource> sources;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string name = "fill" + std::to_string(i);
        sources.push_back({"/scripts/bench.anm2." + name,
                           "cbuffer constant0 : register(b0) { float4 colour; };\nfloat4 " + name +
                               "(float4 position : SV_Position) : SV_Target { return colour; }\n",
                           name, "ps_5_0", true});
    }
    const uint64_t before = compilerProcessesStarted();
    uint64_t compiled = 0;
    uint64_t leftOut = 0;
    for (auto _ : state) {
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

std::string computeShader(const std::string& body, const std::string& before = "")
{
    return "RWTexture2D<float4> target : register(u0);\ncbuffer constant0 : register(b0) { float4 k; };\n" +
           before + "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID)\n{\n"
                    "    float s = k.x + id.x; float t = k.y + id.y;\n" +
           body + "    target[id.xy] = float4(s, t, 0, 1);\n}\n";
}

// The shapes, each the largest of its kind within the bounds.
std::string shape(int which)
{
    std::string body;
    switch (which) {
    case 0: // fused multiply-adds and fract, one chain
        for (int i = 0; i < 4080; ++i)
            body += i % 2 ? "    s = s * k.y + k.z; t = t * s + k.w;\n" : "    s = frac(s * 3.5 + t);\n";
        return computeShader(body);
    case 1: // inverse trigonometry, one chain
        for (int i = 0; i < 450; ++i)
            body += "    s = atan(s * k.y + t); t = t * k.z + s;\n";
        return computeShader(body);
    case 2: // an array written element by element, read at a computed index
        body = "    float a[2040];\n";
        for (int i = 0; i < 2040; ++i)
            body += "    a[" + std::to_string(i) + "] = k.x * " + std::to_string(i) + ".5;\n";
        return computeShader(body + "    s = a[id.x % 2040];\n");
    case 3: { // a table written whole, read at a computed index
        std::string table = "static const float table[1020] = {";
        for (int i = 0; i < 1020; ++i)
            table += (i ? "," : "") + std::to_string(i) + ".5";
        return computeShader("    s = table[id.x % 1020] * k.x;\n", table + "};\n");
    }
    default: // Direct3D's largest indexable array
        return computeShader("    float4 a[4096];\n    for (int i = 0; i < int(k.w); i++) a[i] = i * k;\n"
                             "    s = a[id.x % 4096].x;\n");
    }
}

const char* const ShapeNames[] = {"fma_chain", "inverse_trigonometry", "element_writes", "table", "largest_array"};

struct Device {
    std::shared_ptr<Platform::Gpu::Device> device;
    std::shared_ptr<Texture> target;
    std::shared_ptr<View> uav;

    Device()
    {
        DeviceOptions options;
        options.preferred = "software";
        if (failed(Platform::Gpu::Device::create(options, &device)))
            throw std::runtime_error("no device");
        Texture2DDesc desc{8, 8, Format::R32G32B32A32_FLOAT, 1, Usage::Default, Bind::UnorderedAccess};
        if (failed(device->createTexture2D(desc, nullptr, &target)) ||
            failed(device->createUnorderedAccessView(target, &uav)))
            throw std::runtime_error("no image");
    }
};

void BM_DeviceCompileAtBound(benchmark::State& state)
{
    static Device shared;
    const std::string source = shape(int(state.range(0)));
    state.SetLabel(ShapeNames[state.range(0)]);
    const CompileResult compiled = compileHlsl("bench.hlsl", source.c_str(), source.size(), "main", "cs_5_0", true);
    if (!compiled.succeeded)
        throw std::runtime_error(std::string(ShapeNames[state.range(0)]) + ": " + compiled.messages);
    const Spirv::Measure measure = Spirv::measure(compiled.words);
    Context& context = shared.device->immediateContext();
    for (auto _ : state) {
        // A new shader each time: a pipeline of its own.
        std::shared_ptr<Shader> shader;
        if (failed(shared.device->createShader(ShaderStage::Compute, compiled.words.data(),
                                               compiled.words.size() * 4, &shader)))
            throw std::runtime_error("createShader");
        context.csSetShader(shader);
        context.csSetUnorderedAccessView(0, shared.uav);
        context.dispatch(1, 1, 1);
        context.csSetUnorderedAccessView(0, nullptr);
        context.finish();
    }
    state.counters["code"] = double(measure.code);
    state.counters["stored"] = double(measure.storedElements);
    state.counters["peak_MiB"] = double(Platform::Process::peakResidentBytes()) / BytesPerMebibyte;
}
BENCHMARK(BM_DeviceCompileAtBound)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
