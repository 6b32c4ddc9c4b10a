// The device compiles a pipeline's shaders inside the program, where
// nothing can stop it; so a script's shader is compiled by the same device
// in the shader compiler's process first, under the compile bound, and the
// program gets only what the device compiled there in time. A shader the
// device would work on for minutes (a switch of thousands of cases, long
// chains of samples, Direct3D's largest local array) ends at the bound
// with an error that names the shader, the device's compile and the limit;
// memory past Direct3D's own limits is refused before any device sees it;
// ordinary shaders, and shaders a weight estimate would have refused but
// that the device compiles in time, give exactly their values.
#include "CompileBoundScope.h"
#include "GpuFixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace Platform::Gpu;

using GpuTest::BoundScope;
using GpuTest::MiB;

const std::string Head = "RWTexture2D<uint> result : register(u0);\n"
                         "cbuffer constant0 : register(b0) { float4 k; };\n";

std::string computeShader(const std::string& body, const std::string& before = "")
{
    return Head + before + "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID, uint gi : SV_GroupIndex)\n"
                           "{\n    float4 s = k + id.xyxy; float4 t = k.wzyx;\n" +
           body + "    result[id.xy] = asuint(s.x);\n}\n";
}

// A pixel shader over t0 and s0 that returns `s` after `body`; `uv` is its
// texture coordinate.
std::string pixelShader(const std::string& body)
{
    return "Texture2D<float4> source : register(t0);\nSamplerState linear0 : register(s0);\n"
           "cbuffer constant0 : register(b0) { float4 k; };\n"
           "float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target\n"
           "{\n    float4 s = k;\n" +
           body + "    return s;\n}\n";
}

// `count` lines of `format` with the line's number filled in.
std::string numberedLines(const char* format, int count)
{
    std::string text;
    char line[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, format, i, i);
        text += line;
    }
    return text;
}

std::string numbers(int count, const char* format)
{
    std::string text;
    char number[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, format, i);
        text += (i ? "," : "") + std::string(number);
    }
    return text;
}

// A switch of `cases` cases, each a multiply-add.
std::string longSwitch(int cases)
{
    return pixelShader("    switch (int(uv.x * 4096 + uv.y * 7) % " + std::to_string(cases) + ") {\n" +
                       numberedLines("    case %d: s = s * k.x + %d.5; break;\n", cases) + "    }\n");
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The tests that try shaders on the device make it first: the compiler
// process tries them on the program's device.
class DeviceCompileBound : public GpuTest::GpuFixture {
protected:
    void SetUp() override { device(); }
};

TEST_F(DeviceCompileBound, ShadersTheDeviceDoesNotCompileWithinTheBoundStopThereWithTheirName)
{
    // Each attack takes several seconds of processor time, twice the
    // bound at least; the front end's share of the switch and the chains
    // is large enough that they may stop in either compile, the local
    // arrays stop in the device's.
    const CompileBound bound{2, 20, 1024 * MiB};
    const BoundScope scope(bound);
    const struct {
        const char* what;
        std::string source;
        const char* profile;
        bool inTheDevice;
    } cases[] = {
        {"a switch of 2,000 cases", longSwitch(2000), "ps_5_0", false},
        {"a chain of 2,000 samples",
         pixelShader(numberedLines("    s += source.Sample(linear0, uv + s.xy * %d.5);\n", 2000)), "ps_5_0", false},
        {"a chain of 1,600 samples with gradients",
         pixelShader(numberedLines("    s += source.SampleGrad(linear0, uv + s.xy * %d.5, s.zw, s.wz);\n", 1600)),
         "ps_5_0", false},
        {"Direct3D's largest local array",
         Head + "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID)\n"
                "{\n    float4 a[4096];\n    for (int i = 0; i < 4096; i++) a[i] = i * k;\n"
                "    result[id.xy] = asuint(a[(id.x * 97 + id.y * 1031) % 4096].x);\n}\n",
         "cs_5_0", true},
        {"2,100 elements of an array written one by one",
         Head + "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID)\n{\n    uint a[2100];\n" +
             numberedLines("    a[%d] = uint(k.x) * %du;\n", 2100) +
             "    result[id.xy] = a[(id.x * 97 + id.y * 1031) % 2100];\n}\n",
         "cs_5_0", true},
    };
    // Each row is a compiler process of its own: they run side by side.
    std::vector<std::future<std::pair<CompileResult, double>>> results;
    for (const auto& c : cases) {
        const std::string name = std::string("/scripts/bomb.anm2.") + c.what;
        results.push_back(std::async(std::launch::async, [&c, name] {
            const auto start = std::chrono::steady_clock::now();
            CompileResult result = compileHlsl(name.c_str(), c.source.c_str(), c.source.size(), "main", c.profile, true);
            return std::make_pair(std::move(result), seconds(start));
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto [result, took] = results[i].get();
        const std::string name = std::string("/scripts/bomb.anm2.") + cases[i].what + ": error: ";
        const std::string limit = "stopped: it took more than the limit of 2 s of processor time";
        EXPECT_FALSE(result.succeeded) << cases[i].what;
        EXPECT_TRUE(result.words.empty()) << cases[i].what;
        if (cases[i].inTheDevice)
            EXPECT_EQ(result.messages, name + "the device's compile of the shader " + limit) << cases[i].what;
        else
            EXPECT_TRUE(result.messages == name + "the device's compile of the shader " + limit ||
                        result.messages == name + "shader compilation " + limit)
                << cases[i].what << ": " << result.messages;
        EXPECT_LT(took, double(bound.wallSeconds)) << cases[i].what;
    }
}

TEST_F(DeviceCompileBound, TheScriptsTimeEndsTheDevicesCompileOfTheShaderUnderWay)
{
    // The script's shaders have 3 s together: the plain one before the
    // array compiles, the array (a tenth of a second of the front end,
    // many seconds of the device) stops in the device's compile, the one
    // after it is left out.
    const BoundScope scope({10, 30, 1024 * MiB, 3});
    const std::string plain = pixelShader("    s = source.Sample(linear0, uv) * k;\n");
    const std::string array = pixelShader("    float4 a[4096];\n    for (int i = 0; i < 4096; i++) a[i] = i * k;\n"
                                          "    s = a[int(uv.x * 97 + uv.y * 1031) % 4096];\n");
    const std::vector<HlslSource> sources = {{"/scripts/test.anm2.before", plain, "main", "ps_5_0", true},
                                             {"/scripts/test.anm2.array", array, "main", "ps_5_0", true},
                                             {"/scripts/test.anm2.after", plain, "main", "ps_5_0", true}};
    // The device's loop limit, which the compiles take from it, is
    // measured once, before.
    device()->loopRoundLimit();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<CompileResult> results = compileHlslAll(sources);
    const double took = seconds(start);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].succeeded) << results[0].messages;
    EXPECT_EQ(results[1].messages, "/scripts/test.anm2.array: error: the device's compile of the shader stopped: the "
                                   "script's shaders took more than the limit of 3 s together");
    EXPECT_EQ(results[2].messages, "/scripts/test.anm2.after: error: shader compilation stopped: the script's shaders "
                                   "took more than the limit of 3 s together");
    // The array alone takes the device many times the limit: ending within
    // the limit and the few seconds a loaded machine takes to end the
    // compile's process shows that the limit stopped it.
    constexpr double EndingSeconds = 3.0;
    EXPECT_LT(took, 3 + EndingSeconds);
}

TEST(DeviceCompileMemory, MemoryPastDirect3DsLimitsIsRefusedBeforeAnyDevice)
{
    const struct {
        const char* what;
        std::string source;
        const char* refusal;
    } cases[] = {
        {"a huge local array",
         computeShader("    float a[20000];\n    for (int i = 0; i < int(k.w); i++) a[i] = i * k.x;\n"
                       "    s.x = a[id.x % 20000];\n"),
         "its arrays and variables take 80000 bytes, at most 65536 bytes"},
        {"a huge static array",
         computeShader("    for (int i = 0; i < int(k.w); i++) a[i] = i * k;\n    s = a[id.x % 5000];\n",
                       "static float4 a[5000];\n"),
         "its arrays and variables take 80000 bytes, at most 65536 bytes"},
        {"huge groupshared memory",
         computeShader("    for (uint i = gi; i < 10000; i += 64) g[i] = i * k.x;\n"
                       "    GroupMemoryBarrierWithGroupSync();\n    s.x = g[id.y];\n",
                       "groupshared float g[10000];\n"),
         "its groupshared memory takes 40000 bytes, at most 32768 bytes"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("/scripts/bomb.anm2.") + c.what;
        const CompileResult result = compileHlsl(name.c_str(), c.source.c_str(), c.source.size(), "main", "cs_5_0", true);
        EXPECT_FALSE(result.succeeded) << c.what;
        EXPECT_EQ(result.messages.rfind(name + ": error: the shader is too large for the device to compile: ", 0), 0u)
            << c.what << ": " << result.messages;
        EXPECT_NE(result.messages.find(c.refusal), std::string::npos) << c.what << ": " << result.messages;
    }
}

class DeviceCompileOrdinary : public GpuTest::GpuFixture {
protected:
    static constexpr uint32_t Side = 16;

    // The texels of a Side x Side R32_UINT image the shader wrote, one
    // invocation a texel, k = (1, 2, 3, 4).
    std::vector<uint32_t> run(const std::string& source)
    {
        // The device first, so that the compiler process tries the shader on it.
        device();
        auto shader = compile(source, "cs_5_0");
        if (!shader)
            return {};
        auto target = texture(Side, Side, Format::R32_UINT);
        auto uav = view(target, ViewKind::UnorderedAccess);
        const float constants[4] = {1, 2, 3, 4};
        std::shared_ptr<Buffer> buffer;
        EXPECT_EQ(Ok, device()->createBuffer({sizeof constants, Bind::ConstantBuffer}, constants, &buffer));
        context().setConstantBuffer(ShaderStage::Compute, 0, buffer);
        context().csSetShader(shader);
        context().csSetUnorderedAccessView(0, uav);
        context().dispatch(Side / 8, Side / 8, 1);
        context().csSetUnorderedAccessView(0, nullptr);
        context().finish();
        uint32_t pitch = 0;
        const std::vector<uint8_t> rows = readBack(target, &pitch);
        std::vector<uint32_t> texels(size_t(Side) * Side);
        for (uint32_t y = 0; y < Side; ++y)
            std::memcpy(&texels[size_t(y) * Side], &rows[size_t(y) * pitch], size_t(Side) * 4);
        return texels;
    }
};

TEST_F(DeviceCompileOrdinary, ShadersTheDeviceCompilesInTimeGiveTheirValues)
{
    const std::string entry = "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID, uint gi : SV_GroupIndex)\n";
    const struct {
        const char* what;
        std::string source;
        uint32_t (*expected)(uint32_t x, uint32_t y);
    } cases[] = {
        {"an indexable array of 16 KiB",
         Head + entry +
             "{\n    uint a[4096];\n    for (uint i = 0; i < 4096; i++) a[i] = i * 3 + uint(k.x);\n"
             "    result[id.xy] = a[(id.x * 97 + id.y * 1031) % 4096];\n}\n",
         [](uint32_t x, uint32_t y) { return ((x * 97 + y * 1031) % 4096) * 3 + 1; }},
        {"a table of 3,000 numbers",
         Head + "static const uint table[3000] = {" + numbers(3000, "%du") + "};\n" + entry +
             "{\n    result[id.xy] = table[(id.x * 97 + id.y * 1031) % 3000] * uint(k.z);\n}\n",
         [](uint32_t x, uint32_t y) { return ((x * 97 + y * 1031) % 3000) * 3; }},
        {"the largest groupshared memory (32 KiB)",
         Head + "groupshared uint g[8192];\n" + entry +
             "{\n    for (uint i = gi; i < 8192; i += 64) g[i] = i * 5 + uint(k.y);\n"
             "    GroupMemoryBarrierWithGroupSync();\n    result[id.xy] = g[(id.x * 131 + id.y * 7) % 8192];\n}\n",
         [](uint32_t x, uint32_t y) { return ((x * 131 + y * 7) % 8192) * 5 + 2; }},
        {"a table of 256 vectors",
         Head + "static const uint4 table[256] = {" + numbers(256, "uint4(%d, 1, 2, 3)") + "};\n" + entry +
             "{\n    result[id.xy] = table[(id.x + id.y * 16) % 256].x * uint(k.z);\n}\n",
         [](uint32_t x, uint32_t y) { return ((x + y * 16) % 256) * 3; }},
        {"an unrolled loop of 256 rounds",
         Head + entry +
             "{\n    uint s = id.x + id.y * 16 + uint(k.w);\n"
             "    [unroll] for (uint i = 0; i < 256; i++) s = s * 1664525u + 1013904223u + i;\n"
             "    result[id.xy] = s;\n}\n",
         [](uint32_t x, uint32_t y) {
             uint32_t s = x + y * 16 + 4;
             for (uint32_t i = 0; i < 256; ++i)
                 s = s * 1664525u + 1013904223u + i;
             return s;
         }},
        {"calls of calls (512 in all)",
         Head + [] {
             std::string text = "uint f0(uint x) { return x * 3 + 1; }\n";
             for (int i = 1; i <= 9; ++i)
                 text += "uint f" + std::to_string(i) + "(uint x) { return f" + std::to_string(i - 1) + "(x) + f" +
                         std::to_string(i - 1) + "(x + " + std::to_string(i) + "); }\n";
             return text;
         }() + entry + "{\n    result[id.xy] = f9(id.x + id.y * 16 + uint(k.x));\n}\n",
         [](uint32_t x, uint32_t y) {
             // f_i(v) = f_{i-1}(v) + f_{i-1}(v + i), f_0(v) = 3v + 1.
             auto f = [](auto& self, int level, uint32_t v) -> uint32_t {
                 return level == 0 ? v * 3 + 1 : self(self, level - 1, v) + self(self, level - 1, v + uint32_t(level));
             };
             return f(f, 9, x + y * 16 + 1);
         }},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> texels = run(c.source);
        ASSERT_EQ(texels.size(), size_t(Side) * Side) << c.what;
        for (uint32_t y = 0; y < Side; ++y)
            for (uint32_t x = 0; x < Side; ++x)
                ASSERT_EQ(texels[y * Side + x], c.expected(x, y)) << c.what << " at " << x << ", " << y;
    }
}

} // namespace
