// The device compiles a shader inside the program, where nothing can stop
// it; a script's shader that would make it work for minutes or take
// gigabytes (a long straight line of code, huge arrays, a table written
// whole, a deeply unrolled loop, calls of calls) is refused first, with an
// error that names the shader, and never reaches the device. Shaders
// within Direct3D's own limits (its largest indexable array, its
// groupshared memory) and ordinary tables, unrolled loops and calls
// compile and give exactly their values.
#include "GpuFixture.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace Platform::Gpu;

const std::string Head = "RWTexture2D<uint> result : register(u0);\n"
                         "cbuffer constant0 : register(b0) { float4 k; };\n";

std::string computeShader(const std::string& body, const std::string& before = "")
{
    return Head + before + "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID, uint gi : SV_GroupIndex)\n"
                           "{\n    float4 s = k + id.xyxy; float4 t = k.wzyx;\n" +
           body + "    result[id.xy] = asuint(s.x);\n}\n";
}

std::string lines(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "    " + line + "\n";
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

// f9 calls f8 twice, f8 calls f7 twice ... 512 calls of f0 in all.
std::string callsOfCalls(const char* leaf)
{
    std::string text = std::string("float4 f0(float4 x) { return ") + leaf + "; }\n";
    for (int i = 1; i <= 9; ++i)
        text += "float4 f" + std::to_string(i) + "(float4 x) { return f" + std::to_string(i - 1) + "(x + " +
                std::to_string(i) + ".5) * f" + std::to_string(i - 1) + "(x * k); }\n";
    return text;
}

TEST(DeviceCompileBound, ShadersPastTheDevicesBoundsAreRefusedWithTheirName)
{
    const struct {
        const char* what;
        std::string source;
        const char* refusal;
    } cases[] = {
        {"a long straight line", computeShader(lines("s = s * k + t;", 2100)), "its code (calls inlined) weighs"},
        {"a line of inverse trigonometry", computeShader(lines("s = atan2(s, t) * k;", 130)),
         "its code (calls inlined) weighs"},
        {"a deeply unrolled loop", computeShader("    [unroll] for (int i = 0; i < 150; i++) s = atan2(s, t + i) * k;\n"),
         "its code (calls inlined) weighs"},
        {"calls of calls", computeShader("    s = f9(s);\n", callsOfCalls("atan2(x, k)")),
         "its code (calls inlined) weighs"},
        {"a huge local array",
         computeShader("    float a[20000];\n    for (int i = 0; i < int(k.w); i++) a[i] = i * k.x;\n"
                       "    s.x = a[id.x % 20000];\n"),
         "its arrays and variables take 80000 bytes, at most 65536 bytes"},
        {"a huge static array",
         computeShader("    for (int i = 0; i < int(k.w); i++) a[i] = i * k;\n    s = a[id.x % 5000];\n",
                       "static float4 a[5000];\n"),
         "its arrays and variables take 80000 bytes, at most 65536 bytes"},
        {"a table written whole",
         computeShader("    s.x = table[id.x % 3000] * k.x;\n",
                       "static const float table[3000] = {" + numbers(3000, "%d.5") + "};\n"),
         "the elements it writes to its own arrays number"},
        {"an array written element by element",
         computeShader("    float a[2100];\n" + [] {
             std::string text;
             for (int i = 0; i < 2100; ++i)
                 text += "    a[" + std::to_string(i) + "] = k.x * " + std::to_string(i) + ".5;\n";
             return text;
         }() + "    s.x = a[id.x % 2100];\n"),
         "the elements it writes to its own arrays number 2100, at most 2048"},
        {"huge groupshared memory",
         computeShader("    for (uint i = gi; i < 10000; i += 64) g[i] = i * k.x;\n"
                       "    GroupMemoryBarrierWithGroupSync();\n    s.x = g[id.y];\n",
                       "groupshared float g[10000];\n"),
         "its groupshared memory takes 40000 bytes, at most 32768 bytes"},
        {"a pixel shader's straight line",
         "cbuffer constant0 : register(b0) { float4 k; };\nfloat4 main(float4 p : SV_Position) : SV_Target\n"
         "{\n    float4 s = k + p; float4 t = k.wzyx;\n" +
             lines("s = s * k + t;", 2100) + "    return s;\n}\n",
         "its code (calls inlined) weighs"},
    };
    // Each row is a compiler process of its own: they run side by side.
    std::vector<std::future<CompileResult>> results;
    for (const auto& c : cases) {
        const std::string name = std::string("/scripts/bomb.anm2.") + c.what;
        const bool pixel = c.source.find("SV_Target") != std::string::npos;
        results.push_back(std::async(std::launch::async, [&c, name, pixel] {
            return compileHlsl(name.c_str(), c.source.c_str(), c.source.size(), "main", pixel ? "ps_5_0" : "cs_5_0",
                               true);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CompileResult result = results[i].get();
        const std::string start = std::string("/scripts/bomb.anm2.") + cases[i].what +
                                  ": error: the shader is too large for the device to compile: ";
        EXPECT_FALSE(result.succeeded) << cases[i].what;
        EXPECT_TRUE(result.words.empty()) << cases[i].what;
        EXPECT_EQ(result.messages.rfind(start, 0), 0u) << cases[i].what << ": " << result.messages;
        EXPECT_NE(result.messages.find(cases[i].refusal), std::string::npos)
            << cases[i].what << ": " << result.messages;
    }
}

class DeviceCompileOrdinary : public GpuTest::GpuFixture {
protected:
    static constexpr uint32_t Side = 16;

    // The texels of a Side x Side R32_UINT image the shader wrote, one
    // invocation a texel, k = (1, 2, 3, 4).
    std::vector<uint32_t> run(const std::string& source)
    {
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

TEST_F(DeviceCompileOrdinary, ShadersWithinDirect3DsLimitsCompileAndGiveTheirValues)
{
    const std::string uintHead = "RWTexture2D<uint> result : register(u0);\n"
                                 "cbuffer constant0 : register(b0) { float4 k; };\n";
    const std::string entry = "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID, uint gi : SV_GroupIndex)\n";
    const struct {
        const char* what;
        std::string source;
        uint32_t (*expected)(uint32_t x, uint32_t y);
    } cases[] = {
        {"the largest indexable array (64 KiB)",
         uintHead + entry +
             "{\n    uint a[16384];\n    for (uint i = 0; i < 16384; i++) a[i] = i * 3 + uint(k.x);\n"
             "    result[id.xy] = a[(id.x * 97 + id.y * 1031) % 16384];\n}\n",
         [](uint32_t x, uint32_t y) { return ((x * 97 + y * 1031) % 16384) * 3 + 1; }},
        {"the largest groupshared memory (32 KiB)",
         uintHead + "groupshared uint g[8192];\n" + entry +
             "{\n    for (uint i = gi; i < 8192; i += 64) g[i] = i * 5 + uint(k.y);\n"
             "    GroupMemoryBarrierWithGroupSync();\n    result[id.xy] = g[(id.x * 131 + id.y * 7) % 8192];\n}\n",
         [](uint32_t x, uint32_t y) { return ((x * 131 + y * 7) % 8192) * 5 + 2; }},
        {"a table of 256 vectors",
         uintHead + "static const uint4 table[256] = {" + numbers(256, "uint4(%d, 1, 2, 3)") + "};\n" + entry +
             "{\n    result[id.xy] = table[(id.x + id.y * 16) % 256].x * uint(k.z);\n}\n",
         [](uint32_t x, uint32_t y) { return ((x + y * 16) % 256) * 3; }},
        {"an unrolled loop of 256 rounds",
         uintHead + entry +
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
         uintHead + [] {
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
