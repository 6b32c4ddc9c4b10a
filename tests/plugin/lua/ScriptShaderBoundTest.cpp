// A script's shader blocks are compiled under the compile bound, the
// front end's compile and the device's (tried in the compiler's process)
// alike: a block whose compile would take minutes and gigabytes is left
// out with the script's name, its source and the limit in the log, a call
// of it finds no shader, and the script's other blocks (before and after
// it) and the next script's compile still work; on both engines, for pixel
// and compute shaders.
// A script's blocks compile in one process, and together have the script
// run-time limit's time: the blocks past it are logged and missing, the
// ones before draw.
#include "ScriptImageFixture.h"

#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProcess.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace ScriptTest;

// Small enough that each block over it ends in about a second.
constexpr Platform::Gpu::CompileBound TestBound{1, 20, uint64_t{512} << 20};

const std::string Fill = R"(--[[pixelshader@fill:
cbuffer constant0 : register(b0) { float4 colour; };
float4 fill(float4 position : SV_Position) : SV_Target { return colour; }
]]
)";

// The same shader in a block after the one over the bound.
const std::string FillAfter = R"(--[[pixelshader@after:
cbuffer constant0 : register(b0) { float4 colour; };
float4 after(float4 position : SV_Position) : SV_Target { return colour; }
]]
)";

// 2^22 copies of k.x through doubling macros, returned by `result`.
std::string doublingDefines(const std::string& result)
{
    std::string text = "cbuffer constant0 : register(b0) { float4 k; };\n#define M0 k.x\n";
    for (int i = 1; i <= 22; ++i)
        text += "#define M" + std::to_string(i) + " (M" + std::to_string(i - 1) + " + M" + std::to_string(i - 1) +
                ")\n";
    return text + result;
}

// Direct3D's largest local array, filled in a loop: a tenth of a second of
// the front end, many seconds of the device's compile.
const std::string LargestLocalArray = R"(cbuffer constant0 : register(b0) { float4 k; };
float4 bomb(float4 position : SV_Position) : SV_Target
{
    float4 a[4096];
    for (int i = 0; i < 4096; i++) a[i] = i * k;
    return a[int(position.x * 97 + position.y * 1031) % 4096];
}
)";

class ScriptShaderBound : public ScriptTest::ScriptImages {
protected:
    void expectGreen(const std::string& what)
    {
        const std::vector<Pixel> got = leftImage ? FrameFixture::read(*leftImage) : std::vector<Pixel>{};
        ASSERT_EQ(got.size(), 4u) << what;
        for (const Pixel& p : got)
            expectPixel(p, {0, 1, 0, 1}, what);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptShaderBound, ::testing::Values("lua", "luaJIT"));

TEST_P(ScriptShaderBound, BlocksOverTheBoundAreLoggedAndMissingAndTheRestCompiles)
{
    const struct BoundScope {
        Platform::Gpu::CompileBound before = Platform::Gpu::setCompileBound(TestBound);
        ~BoundScope() { Platform::Gpu::setCompileBound(before); }
    } scope;
    const struct {
        const char* what;
        std::string block;
        const char* call;
        const char* stopped;
    } cases[] = {
        {"pixel shader",
         "--[[pixelshader@bomb:\n" +
             doublingDefines("float4 bomb(float4 position : SV_Position) : SV_Target { return float4(M22, 0, 0, 1); "
                             "}\n") +
             "]]\n",
         "obj.pixelshader('bomb', 'object', nil, {1, 0, 0, 0})", "shader compilation stopped"},
        {"compute shader",
         "--[[computeshader@bomb:\nRWTexture2D<float4> target : register(u0);\n" +
             doublingDefines("[numthreads(1, 1, 1)] void bomb(uint3 id : SV_DispatchThreadID) "
                             "{ target[id.xy] = float4(M22, 0, 0, 1); }\n") +
             "]]\n",
         "obj.computeshader('bomb', 'object', nil, {1, 0, 0, 0})", "shader compilation stopped"},
        {"pixel shader the device compiles for seconds", "--[[pixelshader@bomb:\n" + LargestLocalArray + "]]\n",
         "obj.pixelshader('bomb', 'object', nil, {1, 0, 0, 0})", "the device's compile of the shader stopped"},
    };
    for (const auto& c : cases) {
        log.lines.clear();
        // The block before it draws; the call of it finds nothing.
        const std::string error = run(std::string("obj.pixelshader('fill', 'object', nil, {0, 1, 0, 1})\n") + c.call,
                                      Fill + c.block + FillAfter);
        EXPECT_NE(error.find("invalid shader name"), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(log.contains("script shader load faild [test script]")) << c.what << ": " << log.text();
        EXPECT_TRUE(log.contains(std::string("/scripts/test script.bomb: error: ") + c.stopped)) << log.text();
        EXPECT_TRUE(log.contains("the limit of 1 s of processor time")) << c.what << ": " << log.text();

        expectGreen(c.what);

        // The block after it was compiled too.
        ASSERT_EQ(run("obj.pixelshader('after', 'object', nil, {0, 1, 0, 1})", Fill + c.block + FillAfter), "")
            << c.what;
        expectGreen(c.what);

        // The next script's shaders compile and draw.
        ASSERT_EQ(run("obj.pixelshader('fill', 'object', nil, {0, 1, 0, 1})", Fill), "") << c.what;
        expectGreen(c.what);
    }
}

// `count` blocks fill0, fill1, ... drawing their constants.
std::string fillBlocks(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string name = "fill" + std::to_string(i);
        text += "--[[pixelshader@" + name + ":\ncbuffer constant0 : register(b0) { float4 colour; };\nfloat4 " + name +
                "(float4 position : SV_Position) : SV_Target { return colour; }\n]]\n";
    }
    return text;
}

std::atomic<int> clockLooks{0};
// Ten seconds later at each look: the start, and each compiled block.
double steppingClock()
{
    return 10.0 * ++clockLooks;
}

TEST_P(ScriptShaderBound, AScriptsBlocksCompileInOneProcessAndAllDraw)
{
    const std::string blocks = fillBlocks(12);
    for (const int block : {0, 11}) {
        const uint64_t before = Platform::Gpu::compilerProcessesStarted();
        ASSERT_EQ(run("obj.pixelshader('fill" + std::to_string(block) + "', 'object', nil, {0, 1, 0, 1})", blocks), "");
        EXPECT_EQ(Platform::Gpu::compilerProcessesStarted() - before, 1u);
        expectGreen("block " + std::to_string(block));
    }
    EXPECT_FALSE(log.contains("load faild")) << log.text();
}

TEST_P(ScriptShaderBound, BlocksPastTheScriptsTimeTogetherAreLoggedAndMissingAndTheFirstOnesDraw)
{
    const struct Scope {
        Platform::Gpu::CompileBound before = Platform::Gpu::setCompileBound({10, 30, uint64_t{1} << 30, 30});
        Platform::Gpu::CompileClock clock = Platform::Gpu::setCompileClock(steppingClock);
        ~Scope()
        {
            Platform::Gpu::setCompileClock(clock);
            Platform::Gpu::setCompileBound(before);
        }
    } scope;
    const std::string blocks = fillBlocks(5);
    ASSERT_EQ(run("obj.pixelshader('fill2', 'object', nil, {0, 1, 0, 1})", blocks), "");
    expectGreen("the last block in time");
    for (const char* late : {"fill3", "fill4"}) {
        EXPECT_TRUE(log.contains(std::string("/scripts/test script.") + late +
                                 ": error: shader compilation stopped: the script's shaders took more than the limit "
                                 "of 30 s together"))
            << log.text();
    }
    EXPECT_TRUE(log.contains("script shader load faild [test script]")) << log.text();
    EXPECT_FALSE(log.contains("test script.fill2: error")) << log.text();
    const std::string error = run("obj.pixelshader('fill3', 'object', nil, {0, 1, 0, 1})", blocks);
    EXPECT_NE(error.find("invalid shader name"), std::string::npos) << error;
}

} // namespace
