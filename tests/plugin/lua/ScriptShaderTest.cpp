// Scripts running their own pixel and compute shaders on the software
// device, on both run times: constants, blends, inputs that are also the
// output, several outputs, and the bounds on what a call may ask for;
// results against the formulas on the CPU (tolerance 2e-3: half floats).
#include "ScriptImageFixture.h"

#include "media/Direct3DService.h"
#include "platform/gpu/Device.h"
#include "resource/DrawingTestServices.h"
#include "resource/NoiseImage.h"

#include <gtest/gtest.h>

namespace {

using ScriptShaders = ScriptTest::ScriptImages;
using namespace ScriptTest;

INSTANTIATE_TEST_SUITE_P(Engines, ScriptShaders, ::testing::Values("lua", "luaJIT"));

// The shader blocks every test's script carries.
const std::string Shaders = R"(--[[pixelshader@fill:
cbuffer constant0 : register(b0) { float4 colour; float4 extra; };
float4 fill(float4 position : SV_Position) : SV_Target { return colour + extra; }
]]
--[[pixelshader@half:
Texture2D source : register(t0);
float4 half(float4 position : SV_Position) : SV_Target { return source.Load(int3(position.xy, 0)) * 0.5; }
]]
--[[pixelshader@sum:
Texture2D first : register(t0);
Texture2D second : register(t1);
float4 sum(float4 position : SV_Position) : SV_Target
{
    int3 p = int3(position.xy, 0);
    return first.Load(p) + second.Load(p);
}
]]
--[[computeshader@split:
RWTexture2D<float4> a : register(u0);
RWTexture2D<float4> b : register(u1);
cbuffer constant0 : register(b0) { float4 value; };
[numthreads(1, 1, 1)] void split(uint3 id : SV_DispatchThreadID) { a[id.xy] = value; b[id.xy] = 1.0 - value; }
]]
--[[computeshader@wide:
RWTexture2D<float4> target : register(u0);
[numthreads(32, 32, 1)] void wide(uint3 id : SV_DispatchThreadID) { target[id.xy] = float4(0, 0, 1, 1); }
]]
--[[computeshader@halve:
RWTexture2D<float4> target : register(u0);
Texture2D<float4> source : register(t0);
[numthreads(1, 1, 1)] void halve(uint3 id : SV_DispatchThreadID) { target[id.xy] = source.Load(int3(id.xy, 0)) * 0.5; }
]]
--[[computeshader@noise:
RWTexture2D<float4> target : register(u0);
Texture2D<float> source : register(t0);
[numthreads(1, 1, 1)] void noise(uint3 id : SV_DispatchThreadID)
{
    target[id.xy] = float4(source.Load(int3(id.xy, 0)), 0, 0, 1);
}
]]
)";

std::vector<Pixel> pixelsOf(const std::unique_ptr<Media::ResourceBuffer>& image)
{
    return image ? FrameFixture::read(*image) : std::vector<Pixel>{};
}

TEST_P(ScriptShaders, PixelShadersDrawWithConstantsBlendsAndInputs)
{
    const Pixel drawn = {0.25f, 0, 0, 0.25f};
    const struct {
        const char* body;
        std::vector<Pixel> expected;
    } cases[] = {
        // Five constants are padded to eight: `extra` is (0.125, 0, 0, 0).
        {"obj.pixelshader('fill', 'object', nil, {0.25, 0.5, 0, 1, 0.125})",
         std::vector<Pixel>(4, Pixel{0.375f, 0.5f, 0, 1})},
        // Without a blend the target is replaced; "add" adds colour and
        // lays alpha over.
        {"obj.pixelshader('fill', 'object', {}, {0.25, 0, 0, 0.25, 0, 0, 0, 0})", std::vector<Pixel>(4, drawn)},
        {"obj.pixelshader('fill', 'object', {}, {0.25, 0, 0, 0.25, 0, 0, 0, 0}, 'add')",
         {{1.25f, 0, 0, 1}, {0.25f, 0.2f, 0, 0.25f + 0.2f * 0.75f}, {0.75f, 0.5f, 0.5f, 0.25f + 0.5f * 0.75f}, drawn}},
        {"obj.pixelshader('fill', 'object', {}, {0.25, 0, 0, 0.25, 0, 0, 0, 0}, 'draw')",
         {{1, 0, 0, 1}, {0.25f, 0.15f, 0, 0.25f + 0.2f * 0.75f}, {0.625f, 0.375f, 0.375f, 0.625f}, drawn}},
        {"obj.pixelshader('fill', 'object', {}, {0.25, 0, 0, 0.5, 0, 0, 0, 0}, 'mask')",
         {{0.5f, 0, 0, 0.5f}, {0, 0.1f, 0, 0.1f}, {0.25f, 0.25f, 0.25f, 0.25f}, Clear}},
        // An input that is the output is read as it was before the pass.
        {"obj.pixelshader('half', 'object', 'object')",
         {{0.5f, 0, 0, 0.5f}, {0, 0.1f, 0, 0.1f}, {0.25f, 0.25f, 0.25f, 0.25f}, Clear}},
        {"obj.copybuffer('cache:a', 'obj') obj.pixelshader('sum', 'object', {'object', 'cache:a'}, nil, 'copy', 'dot')",
         {{2, 0, 0, 2}, {0, 0.4f, 0, 0.4f}, {1, 1, 1, 1}, Clear}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.body, Shaders), "") << c.body;
        const std::vector<Pixel> got = pixelsOf(leftImage);
        ASSERT_EQ(got.size(), 4u) << c.body;
        for (size_t i = 0; i < 4; ++i)
            expectPixel(got[i], c.expected[i], std::string(c.body) + " pixel " + std::to_string(i));
    }

    // Into the frame.
    ASSERT_EQ(run("obj.pixelshader('fill', 'framebuffer', nil, {0, 1, 0, 1, 0, 0, 0, 0})", Shaders), "");
    for (const Pixel& p : FrameFixture::read(*frame))
        expectPixel(p, {0, 1, 0, 1}, "frame");
}

TEST_P(ScriptShaders, ComputeShadersWriteEveryOutputAndReadInputs)
{
    ASSERT_EQ(run("obj.copybuffer('cache:b', 'obj')\n"
                  "obj.computeshader('split', {'object', 'cache:b'}, nil, {0.25, 0.5, 0.75, 1}, 2, 2)",
                  Shaders),
              "");
    for (const Pixel& p : pixelsOf(leftImage))
        expectPixel(p, {0.25f, 0.5f, 0.75f, 1}, "first output");
    auto second = cache.find("cache:b");
    ASSERT_TRUE(second);
    for (const Pixel& p : FrameFixture::read(*second))
        expectPixel(p, {0.75f, 0.5f, 0.25f, 0}, "second output");

    // One group: only pixel (0, 0) changes, read from the image before.
    ASSERT_EQ(run("obj.computeshader('halve', 'object', 'object')", Shaders), "");
    const std::vector<Pixel> got = pixelsOf(leftImage);
    ASSERT_EQ(got.size(), 4u);
    expectPixel(got[0], {0.5f, 0, 0, 0.5f}, "halved");
    expectPixel(got[1], FaintGreen, "left");
}

// "random" names the shared noise field.
class ScriptShadersWithResources : public ScriptShaders {
protected:
    ::Test::DrawingServices drawing;
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptShadersWithResources, ::testing::Values("lua", "luaJIT"));

TEST_P(ScriptShadersWithResources, RandomReadsTheNoiseField)
{
    ASSERT_EQ(run("obj.computeshader('noise', 'object', 'random', nil, 2, 2)", Shaders), "");
    const std::vector<float> field = Resource::NoiseImage::permutation();
    const std::vector<Pixel> got = pixelsOf(leftImage);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const size_t x = i % 2, y = i / 2;
        // Half floats keep about three decimal digits.
        EXPECT_NEAR(got[i][0], field[y * Resource::NoiseImage::side + x], 1e-3f) << i;
        EXPECT_EQ(got[i][3], 1.0f) << i;
    }
}

// A block that does not compile is logged and missing.
TEST_P(ScriptShaders, ABrokenShaderIsLoggedAndMissing)
{
    const std::string broken = "--[[pixelshader@broken:\nfloat4 broken() : SV_Target { return undefined; }\n]]\n";
    const std::string error = run("obj.pixelshader('broken', 'object', nil)", broken);
    EXPECT_NE(error.find("invalid shader name"), std::string::npos) << error;
    EXPECT_TRUE(log.contains("script shader load faild")) << log.text();
}

TEST_P(ScriptShaders, CallsOutsideTheRulesFailBeforeDrawing)
{
    const auto& features = Media::Direct3DService::Get()->device->features();
    const std::string tooManyConstants = "local t = {} for i = 1, " +
                                         std::to_string(features.maxConstantBufferBytes / 4 + 1) +
                                         " do t[i] = 0 end obj.pixelshader('fill', 'object', nil, t)";
    const std::string tooManyGroups =
        "obj.computeshader('split', 'object', nil, nil, " + std::to_string(features.maxComputeGroupCount[0] + 1ull) + ")";
    const struct {
        std::string body;
        const char* error;
    } cases[] = {
        {"obj.copybuffer('tmp', 'obj') obj.pixelshader('fill', {'object', 'tempbuffer'}, nil)", "invalid shader output parameter"},
        {"obj.pixelshader('fill', nil, nil)", "invalid shader output parameter"},
        {"obj.computeshader('split', {}, nil)", "invalid shader output parameter"},
        {"obj.pixelshader('split', 'object', nil)", "invalid shader name"},
        {"obj.computeshader('fill', 'object', nil)", "invalid shader name"},
        {"obj.pixelshader('nothing', 'object', nil)", "invalid shader name"},
        {"obj.pixelshader('fill', 'object', nil, nil, 'over')", "invalid shader blend mode"},
        {"obj.pixelshader('fill', 'object', nil, nil, nil, 'Loop')", "invalid shader sampler type"},
        {"obj.computeshader('split', 'object', nil, nil, 1, 1, 1, 'wrap')", "invalid shader sampler type"},
        {"obj.pixelshader('fill', 'object', nil, {1, 'two'})", "invalid shader constant"},
        {"obj.computeshader('split', 'object', nil, nil, 0)", "invalid shader thread group count"},
        {"obj.computeshader('split', 'object', nil, nil, 1, -3)", "invalid shader thread group count"},
        {tooManyGroups, "invalid shader thread group count"},
        // Within the device's count on each axis, but more work than one
        // call may ask for: refused before anything is dispatched.
        {"obj.computeshader('split', 'object', nil, nil, 65535, 65535)", "too many shader invocations"},
        {"obj.computeshader('split', 'object', nil, nil, 4097, 4096)", "too many shader invocations"},
        // Few groups, but each of 1,024 threads: the invocations count.
        {"obj.computeshader('wide', 'object', nil, nil, 4096, 4096)", "too many shader invocations"},
        {"obj.computeshader('wide', 'object', nil, nil, 129, 128)", "too many shader invocations"},
        {"obj.computeshader('wide', 'object', nil, nil, 1, 1, 16385)", "too many shader invocations"},
        {tooManyConstants, "too many shader constants"},
        {"obj.pixelshader('fill', 'object')", "bad argument"},
    };
    for (const auto& c : cases) {
        const std::string error = run(c.body, Shaders);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
        const std::vector<Pixel> got = pixelsOf(leftImage);
        ASSERT_EQ(got.size(), 4u) << c.body;
        expectPixel(got[0], Red, c.body + ": nothing drawn");
    }
}

// A call binds as many images as the GPU layer has slots: outputs of
// computeshader up to the unordered-access slots (u0 .. u7), inputs up to
// the resource slots (t0 .. t15). Up to the cap every image is written or
// read; one more is refused before anything is drawn, every image as it
// was.
TEST_P(ScriptShaders, OutputsAndInputsUpToTheBindingSlots)
{
    constexpr int OutputSlots = 8, InputSlots = 16;
    std::string shaders = "--[[computeshader@outputs:\n";
    for (int i = 0; i < OutputSlots; ++i)
        shaders += "RWTexture2D<float4> o" + std::to_string(i) + " : register(u" + std::to_string(i) + ");\n";
    shaders += "[numthreads(1, 1, 1)] void outputs(uint3 id : SV_DispatchThreadID) {\n";
    for (int i = 0; i < OutputSlots; ++i)
        shaders += "o" + std::to_string(i) + "[id.xy] = float4(0, 0, 1, 1);\n";
    shaders += "}\n]]\n--[[computeshader@one:\nRWTexture2D<float4> o : register(u0);\n"
               "[numthreads(1, 1, 1)] void one(uint3 id : SV_DispatchThreadID) { o[id.xy] = float4(0, 0, 1, 1); }\n]]\n";
    std::string inputs, sum;
    for (int i = 0; i < InputSlots; ++i) {
        inputs += "Texture2D<float4> t" + std::to_string(i) + " : register(t" + std::to_string(i) + ");\n";
        sum += (i ? " + t" : "t") + std::to_string(i) + ".Load(int3(p, 0))";
    }
    shaders += "--[[pixelshader@inputs:\n" + inputs +
               "float4 inputs(float4 position : SV_Position) : SV_Target { int2 p = int2(position.xy); return (" + sum +
               ") / 32; }\n]]\n--[[computeshader@inputsc:\nRWTexture2D<float4> o : register(u0);\n" + inputs +
               "[numthreads(1, 1, 1)] void inputsc(uint3 id : SV_DispatchThreadID) { int2 p = int2(id.xy); o[id.xy] = (" +
               sum + ") / 32; }\n]]\n";
    // The object and `count - 1` copies of it in the cache, as a list.
    auto outputList = [](int count) {
        return "local names = {'object'} for i = 1, " + std::to_string(count - 1) +
               " do obj.copybuffer('cache:o' .. i, 'obj') names[#names + 1] = 'cache:o' .. i end\n";
    };
    auto inputList = [](int count) {
        return "local sources = {} for i = 1, " + std::to_string(count) + " do sources[i] = 'object' end\n";
    };
    const Pixel drawnBlue = {0, 0, 1, 1};
    // The inputs' sum over 32: half the object's pixel.
    const Pixel halfRed = {0.5f, 0, 0, 0.5f};
    const struct {
        std::string body;
        int outputs;       // the images named as outputs
        const char* error; // nullptr: drawn
        Pixel drawn;       // pixel (0, 0) of every output when drawn
    } rows[] = {
        {outputList(1) + "obj.computeshader('one', names, nil, nil, 2, 2)", 1, nullptr, drawnBlue},
        {outputList(OutputSlots) + "obj.computeshader('outputs', names, nil, nil, 2, 2)", OutputSlots, nullptr,
         drawnBlue},
        {outputList(OutputSlots + 1) + "obj.computeshader('outputs', names, nil, nil, 2, 2)", OutputSlots + 1,
         "invalid shader output parameter", Red},
        // Names that do not resolve are left out before the count.
        {outputList(OutputSlots) + "names[#names + 1] = 'cache:none' obj.computeshader('outputs', names, nil, nil, 2, 2)",
         OutputSlots, nullptr, drawnBlue},
        {inputList(InputSlots) + "obj.pixelshader('inputs', 'object', sources)", 1, nullptr, halfRed},
        {inputList(InputSlots + 1) + "obj.pixelshader('inputs', 'object', sources)", 1,
         "invalid shader input parameter", Red},
        {inputList(InputSlots) + "obj.computeshader('inputsc', 'object', sources, nil, 2, 2)", 1, nullptr, halfRed},
        {inputList(InputSlots + 1) + "obj.computeshader('inputsc', 'object', sources, nil, 2, 2)", 1,
         "invalid shader input parameter", Red},
    };
    for (const auto& row : rows) {
        const std::string error = run(row.body, shaders);
        if (row.error)
            EXPECT_NE(error.find(row.error), std::string::npos) << row.body << " -> " << error;
        else
            EXPECT_EQ(error, "") << row.body;
        std::vector<std::vector<Pixel>> images = {pixelsOf(leftImage)};
        for (int i = 1; i < row.outputs; ++i) {
            auto entry = cache.find("cache:o" + std::to_string(i));
            ASSERT_TRUE(entry) << row.body << ": output " << i;
            images.push_back(FrameFixture::read(*entry));
        }
        for (size_t i = 0; i < images.size(); ++i) {
            ASSERT_EQ(images[i].size(), 4u) << row.body;
            expectPixel(images[i][0], row.drawn, row.body + ": output " + std::to_string(i));
        }
    }
}

} // namespace
