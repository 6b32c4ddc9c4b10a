// Loops of a script's own shaders on the software device: a call whose
// loops end within the script's run-time limit gives exactly the picture
// its code asks for, whatever the frame size (box blurs and integer loops
// against the CPU, both shader kinds, with blends and an input that is the
// output); a loop that does not end ends the script with the limit's error
// and leaves the image as it was.
//
// To keep each size to a few seconds, only every 64th pixel of every 64th
// row runs the loop (the others write transparent black at once): the
// budget of an invocation does not depend on what the others do, so these
// pixels meet the same bounds as in a dense pass.
#include "ScriptImageFixture.h"

#include "media/Direct3DService.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "plugin/lua/LuaInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>

namespace {

using namespace ScriptTest;

class ScriptShaderLoops : public ScriptImages {
protected:
    void TearDown() override
    {
        Plugin::LuaInstance::setRunTimeClock(nullptr);
        Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptShaderLoops, ::testing::Values("lua"));

// Only pixels whose coordinates are both multiples of this run the loop.
constexpr uint32_t Step = 64;
constexpr uint32_t GroupSide = 8;
// Half floats hold 1 + k/255 within 5e-4.
constexpr float Tolerance = 2e-3f;

const std::string Shaders = R"(--[[pixelshader@boxp:
Texture2D source : register(t0);
cbuffer constant0 : register(b0) { float radius; float step; };
float4 boxp(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    if (p.x % int(step) != 0 || p.y % int(step) != 0)
        return float4(0, 0, 0, 0);
    uint width, height;
    source.GetDimensions(width, height);
    int r = int(radius);
    float4 sum = 0;
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++)
            sum += source.Load(int3(clamp(p + int2(x, y), int2(0, 0), int2(width, height) - 1), 0));
    return sum / float((2 * r + 1) * (2 * r + 1));
}
]]
--[[pixelshader@countp:
cbuffer constant0 : register(b0) { float rounds; float step; };
float4 countp(float4 position : SV_Position) : SV_Target
{
    uint2 p = uint2(position.xy);
    if (p.x % uint(step) != 0 || p.y % uint(step) != 0)
        return float4(0, 0, 0, 0);
    uint n = uint(rounds), sum = p.x + p.y;
    for (uint i = 0; i < n; ++i)
        sum = sum * 1664525u + 1013904223u + i;
    return float4(float(sum & 0xff) / 255.0, float((sum >> 8) & 0xff) / 255.0, 0, 1);
}
]]
--[[computeshader@boxc:
RWTexture2D<float4> target : register(u0);
Texture2D source : register(t0);
cbuffer constant0 : register(b0) { float radius; float step; };
[numthreads(8, 8, 1)] void boxc(uint3 id : SV_DispatchThreadID)
{
    int2 p = int2(id.xy);
    if (p.x % int(step) != 0 || p.y % int(step) != 0) {
        target[id.xy] = float4(0, 0, 0, 0);
        return;
    }
    uint width, height;
    source.GetDimensions(width, height);
    int r = int(radius);
    float4 sum = 0;
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++)
            sum += source.Load(int3(clamp(p + int2(x, y), int2(0, 0), int2(width, height) - 1), 0));
    target[id.xy] = sum / float((2 * r + 1) * (2 * r + 1));
}
]]
--[[computeshader@countc:
RWTexture2D<float4> target : register(u0);
cbuffer constant0 : register(b0) { float rounds; float step; };
[numthreads(8, 8, 1)] void countc(uint3 id : SV_DispatchThreadID)
{
    uint2 p = id.xy;
    if (p.x % uint(step) != 0 || p.y % uint(step) != 0) {
        target[id.xy] = float4(0, 0, 0, 0);
        return;
    }
    uint n = uint(rounds), sum = p.x + p.y;
    for (uint i = 0; i < n; ++i)
        sum = sum * 1664525u + 1013904223u + i;
    target[id.xy] = float4(float(sum & 0xff) / 255.0, float((sum >> 8) & 0xff) / 255.0, 0, 1);
}
]]
--[[pixelshader@endlessp:
float4 endlessp(float4 position : SV_Position) : SV_Target
{
    float n = position.x;
    for (uint i = 0; i < 0xffffffff; i++)
        for (uint j = 0; j < 0xffffffff; j++)
            n = frac(n * 1.5 + 0.25);
    return float4(n, 0, 1, 1);
}
]]
--[[computeshader@endlessc:
RWTexture2D<float4> target : register(u0);
[numthreads(16, 16, 1)] void endlessc(uint3 id : SV_DispatchThreadID)
{
    for (uint i = 0; ; i++)
        target[id.xy] = float4(frac(float(i) * 0.001), 0, 0, 1);
}
]]
)";

// An opaque white image of the size (RGBA16F, as object images are).
std::unique_ptr<Media::ResourceBuffer> whitePlane(uint32_t width, uint32_t height)
{
    constexpr uint16_t HalfOne = 0x3c00;
    return GpuTest::imageOfHalves(width, height, std::vector<uint16_t>(size_t(width) * height * 4, HalfOne));
}

// The integer loop's result at (x, y), as the shaders compute it.
Pixel counted(uint32_t rounds, uint32_t x, uint32_t y)
{
    uint32_t sum = x + y;
    for (uint32_t i = 0; i < rounds; ++i)
        sum = sum * 1664525u + 1013904223u + i;
    return {float(sum & 0xff) / 255.0f, float((sum >> 8) & 0xff) / 255.0f, 0, 1};
}

// How many pixels of the image differ from `expected` by more than the
// tolerance in a channel; the first one is described in `first`.
size_t countWrong(Media::ResourceBuffer& image, const std::function<Pixel(uint32_t, uint32_t)>& expected,
                  std::string& first)
{
    const std::vector<float> values = GpuTest::pixels(image);
    size_t wrong = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const float* got = &values[(size_t(y) * image.width + x) * 4];
            const Pixel want = expected(x, y);
            bool same = true;
            for (int c = 0; c < 4; ++c)
                same = same && std::abs(got[c] - want[c]) <= Tolerance;
            if (!same && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got[0]) + " " +
                        std::to_string(got[1]) + " " + std::to_string(got[2]) + " " + std::to_string(got[3]);
        }
    return wrong;
}

bool onGrid(uint32_t x, uint32_t y)
{
    return x % Step == 0 && y % Step == 0;
}

class ScriptShaderLoopTable : public ScriptShaderLoops {
protected:
    void checkSize(uint32_t width, uint32_t height)
    {
        const std::string groups = std::to_string(width / GroupSide) + ", " + std::to_string(height / GroupSide);
        const std::string step = std::to_string(Step);
        const Pixel none = {0, 0, 0, 0};
        const Pixel white = {1, 1, 1, 1};
        auto box = [&](uint32_t x, uint32_t y) { return onGrid(x, y) ? white : none; };
        auto count = [&](uint32_t rounds) {
            return [=](uint32_t x, uint32_t y) { return onGrid(x, y) ? counted(rounds, x, y) : none; };
        };
        // "add" lays the output over the white plane: colour 1 + c, alpha 1.
        auto countAdded = [&](uint32_t rounds) {
            return [=](uint32_t x, uint32_t y) {
                const Pixel c = onGrid(x, y) ? counted(rounds, x, y) : none;
                return Pixel{1 + c[0], 1 + c[1], 1, 1};
            };
        };
        const struct {
            std::string body;
            std::function<Pixel(uint32_t, uint32_t)> expected;
        } rows[] = {
            {"obj.pixelshader('boxp', 'object', 'object', {5, " + step + "})", box},
            {"obj.pixelshader('boxp', 'object', 'object', {15, " + step + "})", box},
            {"obj.pixelshader('boxp', 'object', 'object', {30, " + step + "})", box},
            {"obj.pixelshader('countp', 'object', nil, {2000, " + step + "})", count(2000)},
            {"obj.pixelshader('countp', 'object', nil, {20000, " + step + "})", count(20000)},
            {"obj.pixelshader('countp', 'object', nil, {20000, " + step + "}, 'add')", countAdded(20000)},
            {"obj.computeshader('boxc', 'object', 'object', {5, " + step + "}, " + groups + ")", box},
            {"obj.computeshader('boxc', 'object', 'object', {15, " + step + "}, " + groups + ")", box},
            {"obj.computeshader('boxc', 'object', 'object', {30, " + step + "}, " + groups + ")", box},
            {"obj.computeshader('countc', 'object', nil, {2000, " + step + "}, " + groups + ")", count(2000)},
            {"obj.computeshader('countc', 'object', nil, {20000, " + step + "}, " + groups + ")", count(20000)},
        };
        for (const auto& row : rows) {
            ASSERT_EQ(runOn(whitePlane(width, height), row.body, Shaders), "") << row.body;
            ASSERT_TRUE(leftImage) << row.body;
            ASSERT_EQ(leftImage->width, width) << row.body;
            std::string first;
            EXPECT_EQ(countWrong(*leftImage, row.expected, first), 0u)
                << row.body << " at " << width << "x" << height << ", first wrong pixel " << first;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptShaderLoopTable, ::testing::Values("lua"));

TEST_P(ScriptShaderLoopTable, LoopsRunToTheirEndAt320x240) { checkSize(320, 240); }
TEST_P(ScriptShaderLoopTable, LoopsRunToTheirEndAt1920x1080) { checkSize(1920, 1080); }
TEST_P(ScriptShaderLoopTable, LoopsRunToTheirEndAt3840x2160) { checkSize(3840, 2160); }

// Readings of the test clock; each reading is one second later.
std::atomic<long> clockReadings{0};
double steppingClock()
{
    return static_cast<double>(++clockReadings);
}

// Under a clock that moves a second at every reading, a limit of a few
// seconds is a count of looks at the clock: an endless loop, in either
// shader kind, ends the script with the limit's error at the line of the
// call, the image as it was before the call, and the next script draws.
TEST_P(ScriptShaderLoops, EndlessLoopsEndTheScriptAtTheLimit)
{
    constexpr double SteppedLimit = 4.0;
    constexpr uint32_t Width = 320, Height = 240;
    const std::string calls[] = {
        "obj.pixelshader('endlessp', 'object', nil)",
        "obj.pixelshader('endlessp', 'object', nil, nil, 'add')",
        "obj.computeshader('endlessc', 'object', nil, nil, 20, 15)",
        // The largest call a script may make: 4096 x 4096 invocations.
        "obj.computeshader('endlessc', 'object', nil, nil, 256, 256)",
    };
    Plugin::LuaInstance::setRunTimeClock(&steppingClock);
    Plugin::LuaInstance::setRunTimeLimit(SteppedLimit);
    const std::regex atTheCall(std::string("^[^\n]*:2: ") + Plugin::LuaInstance::RunTimeExceeded);
    for (const std::string& call : calls) {
        // The first line leaves the clock alone; the call is on the second.
        const std::string error = runOn(whitePlane(Width, Height), "local a = 1\n" + call, Shaders);
        EXPECT_TRUE(std::regex_search(error, atTheCall)) << call << " -> " << error;
        ASSERT_TRUE(leftImage) << call;
        std::string first;
        EXPECT_EQ(countWrong(*leftImage, [](uint32_t, uint32_t) { return Pixel{1, 1, 1, 1}; }, first), 0u)
            << call << ": the image as before the call, first wrong pixel " << first;
    }
    Plugin::LuaInstance::setRunTimeClock(nullptr);
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    ASSERT_EQ(runOn(whitePlane(Width, Height), "obj.pixelshader('countp', 'object', nil, {2000, 64})", Shaders), "");
    std::string first;
    EXPECT_EQ(countWrong(
                  *leftImage,
                  [](uint32_t x, uint32_t y) { return onGrid(x, y) ? counted(2000, x, y) : Pixel{0, 0, 0, 0}; },
                  first),
              0u)
        << first;
}

// A device may stop a shader's loops after a number of rounds of its own
// (the software device does, without a word). Loops of either shader kind
// around that limit, on both run times, either give the CPU's result (every
// pixel: n - c = 0) or end the script with an error that names the
// device's limit and leave the image as it was; loops within it always give
// the result.
class ScriptShaderDeviceLimit : public ScriptShaderLoops {};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptShaderDeviceLimit, ::testing::Values("lua", "luaJIT"));

const std::string CountingShaders = R"(--[[pixelshader@countp:
cbuffer constant0 : register(b0) { float rounds; float shape; };
float4 countp(float4 position : SV_Position) : SV_Target
{
    uint n = uint(rounds), c = 0;
    if (shape == 0) {
        for (uint i = 0; i < n; ++i) c += 1u;
    } else if (shape == 1) {
        float f = 0;
        for (float x = 0; x < float(n); x += 1) f += 1;
        c = uint(f);
    } else {
        for (uint i = 0; i < n / 300; ++i)
            for (uint j = 0; j < 300; ++j) c += 1u;
    }
    return float4(float(n - c), 0.5, 0.25, 1);
}
]]
--[[computeshader@countc:
RWTexture2D<float4> target : register(u0);
cbuffer constant0 : register(b0) { float rounds; float shape; };
[numthreads(8, 8, 1)] void countc(uint3 id : SV_DispatchThreadID)
{
    uint n = uint(rounds), c = 0;
    if (shape == 0) {
        for (uint i = 0; i < n; ++i) c += 1u;
    } else if (shape == 1) {
        float f = 0;
        for (float x = 0; x < float(n); x += 1) f += 1;
        c = uint(f);
    } else {
        for (uint i = 0; i < n / 300; ++i)
            for (uint j = 0; j < 300; ++j) c += 1u;
    }
    target[id.xy] = float4(float(n - c), 0.5, 0.25, 1);
}
]]
)";

TEST_P(ScriptShaderDeviceLimit, LoopsTheDeviceWouldStopEndTheScript)
{
    const std::optional<uint32_t> limit = Media::Direct3DService::Get()->device->loopRoundLimit();
    ASSERT_TRUE(limit) << "the software device stops loops after a number of rounds";
    const std::string named = "the device stops a shader's loops after " + std::to_string(*limit) + " rounds";
    constexpr uint32_t Side = 16;
    const Pixel counted = {0, 0.5f, 0.25f, 1};
    const Pixel white = {1, 1, 1, 1};
    const uint64_t l = *limit;
    const struct {
        const char* what;
        uint64_t rounds;
        int shape; // 0 a counter, 1 a float counter, 2 nested loops of 300
        bool within;
    } rows[] = {
        {"a counter far within", 20000, 0, true},
        {"a counter within", l - 100, 0, true},
        {"a counter at the limit", l, 0, false},
        {"a counter one past", l + 1, 0, false},
        {"a counter past", 70000, 0, false},
        {"a counter of a million", 1000000, 0, false},
        {"a float counter within", 30000, 1, true},
        {"a float counter past", 70000, 1, false},
        {"nested loops within", 150 * 300, 2, true},
        {"nested loops past", 300 * 300, 2, false},
    };
    const std::string groups = std::to_string(Side / 8) + ", " + std::to_string(Side / 8);
    const auto effect = makeEffect(CountingShaders);
    for (const auto& row : rows) {
        const std::string constants = "{" + std::to_string(row.rounds) + ", " + std::to_string(row.shape) + "}";
        const std::string calls[] = {
            "obj.pixelshader('countp', 'object', nil, " + constants + ")",
            "obj.computeshader('countc', 'object', nil, " + constants + ", " + groups + ")",
        };
        for (const std::string& call : calls) {
            const std::string what = std::string(row.what) + ": " + call;
            const std::string error = runOn(effect, whitePlane(Side, Side), call);
            ASSERT_TRUE(leftImage) << what;
            std::string first;
            if (error.empty()) {
                EXPECT_EQ(countWrong(*leftImage, [&](uint32_t, uint32_t) { return counted; }, first), 0u)
                    << what << ": first wrong pixel " << first;
                continue;
            }
            EXPECT_FALSE(row.within) << what << " -> " << error;
            EXPECT_NE(error.find(named), std::string::npos) << what << " -> " << error;
            EXPECT_EQ(countWrong(*leftImage, [&](uint32_t, uint32_t) { return white; }, first), 0u)
                << what << ": the image as before, first wrong pixel " << first;
        }
    }
}

} // namespace
