// A script's shaders are compiled by the device once in the shader
// compiler's process, under the script's bound, before its first call
// draws with them. Ordinary shaders (lookup tables of 64 to 4,096 entries,
// read once and three times, curves, a Gaussian kernel, fractal noise of
// eight octaves, a 5 x 5 median network, a 32-case switch) give their
// pictures at their first call, as the CPU computes them (images of half
// floats: tolerance 2e-3), within the script's run-time limit, with the
// device's cache of compiled shaders empty as at their first use. The
// program's own compile of a shader tried there comes from that cache.
#include "ScriptImageFixture.h"

#include "media/Direct3DService.h"
#include "platform/gpu/Device.h"
#include "support/OrdinaryShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ScriptTest;
namespace OrdinaryShaders = Test::OrdinaryShaders;
namespace fs = std::filesystem;

constexpr int Side = 16;

// The object image: red and green ramps, blue a pattern, all multiples of
// 1/16 (exact in half floats), opaque.
Pixel input(int x, int y)
{
    return {float(x) / Side, float(y) / Side, float((x * 5 + y * 3) % Side) / Side, 1};
}

std::unique_ptr<Media::ResourceBuffer> inputImage(int width = Side, int height = Side)
{
    std::vector<Pixel> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texels.push_back(input(x, y));
    return FrameFixture::image(uint32_t(width), uint32_t(height), texels);
}

// Component `c` of table element `i`: a multiple of 1/256 below 2.
float tableValue(int i, int c)
{
    return float((i * 37 + c * 11) % 509) / 256.0f;
}

std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// `static const <type> L[n]` of tableValue, `components` values an element.
std::string table(const char* type, int components, int n)
{
    std::string text = std::string("static const ") + type + " L[" + std::to_string(n) + "] = {";
    for (int i = 0; i < n; ++i) {
        text += i ? "," : "";
        text += components == 1 ? "" : std::string(type) + "(";
        for (int c = 0; c < components; ++c)
            text += (c ? "," : "") + number(tableValue(i, c));
        text += components == 1 ? "" : ")";
    }
    return text + "};\n";
}

// The element a channel value picks: round(v * (n - 1)), ties to even.
int pick(float v, int n)
{
    return int(std::nearbyint(v * float(n - 1)));
}

const std::string Head = "Texture2D<float4> src : register(t0);\n";
const std::string Entry = "float4 ps(float4 pos : SV_Position) : SV_Target\n{\n"
                          "    float4 c = src.Load(int3(pos.xy, 0));\n";

std::string block(const std::string& before, const std::string& body)
{
    return "--[[pixelshader@ps:\n" + Head + before + Entry + body + "}\n]]\n";
}

std::string tableIndex(const char* channel, int n)
{
    return std::string("L[int(round(c.") + channel + " * " + std::to_string(n - 1) + "))]";
}

// A lookup table row: `n` elements of `components` values, read for r
// only (once) or for r, g and b (three times).
struct Lookup {
    int n;
    int components;
    bool threeReads;
};

std::string lookupBlock(const Lookup& l)
{
    const char* type = l.components == 1 ? "float" : l.components == 3 ? "float3" : "float4";
    std::string body;
    if (!l.threeReads)
        body = l.components == 1   ? "    return float4(" + tableIndex("r", l.n) + ", 0, 0, 1);\n"
               : l.components == 3 ? "    return float4(" + tableIndex("r", l.n) + ", 1);\n"
                                   : "    return " + tableIndex("r", l.n) + ";\n";
    else if (l.components == 1)
        body = "    return float4(" + tableIndex("r", l.n) + ", " + tableIndex("g", l.n) + ", " + tableIndex("b", l.n) +
               ", 1);\n";
    else if (l.components == 3)
        body = "    return float4(" + tableIndex("r", l.n) + ".r, " + tableIndex("g", l.n) + ".g, " +
               tableIndex("b", l.n) + ".b, 1);\n";
    else
        body = "    return " + tableIndex("r", l.n) + " + " + tableIndex("g", l.n) + " + " + tableIndex("b", l.n) + ";\n";
    return block(table(type, l.components, l.n), body);
}

Pixel lookupPixel(const Lookup& l, const Pixel& c)
{
    const int r = pick(c[0], l.n), g = pick(c[1], l.n), b = pick(c[2], l.n);
    if (!l.threeReads) {
        if (l.components == 1)
            return {tableValue(r, 0), 0, 0, 1};
        if (l.components == 3)
            return {tableValue(r, 0), tableValue(r, 1), tableValue(r, 2), 1};
        return {tableValue(r, 0), tableValue(r, 1), tableValue(r, 2), tableValue(r, 3)};
    }
    if (l.components == 1)
        return {tableValue(r, 0), tableValue(g, 0), tableValue(b, 0), 1};
    if (l.components == 3)
        return {tableValue(r, 0), tableValue(g, 1), tableValue(b, 2), 1};
    Pixel sum{};
    for (int k = 0; k < 4; ++k)
        sum[k] = tableValue(r, k) + tableValue(g, k) + tableValue(b, k);
    return sum;
}

Pixel inputOrZero(int x, int y)
{
    return x < 0 || y < 0 || x >= Side || y >= Side ? Pixel{0, 0, 0, 0} : input(x, y);
}

// Fractal value noise: an integer hash on the lattice, smooth steps between.
float hash(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xffffu) / 65535.0f;
}

float valueNoise(float px, float py)
{
    const float fx = std::floor(px), fy = std::floor(py);
    const int ix = int(fx), iy = int(fy);
    const float tx = px - fx, ty = py - fy;
    const float ux = tx * tx * (3 - 2 * tx), uy = ty * ty * (3 - 2 * ty);
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    return lerp(lerp(hash(ix, iy), hash(ix + 1, iy), ux), lerp(hash(ix, iy + 1), hash(ix + 1, iy + 1), ux), uy);
}

float fbm(float px, float py)
{
    float sum = 0, amplitude = 0.5f, frequency = 1;
    for (int octave = 0; octave < 8; ++octave) {
        sum += amplitude * valueNoise(px * frequency, py * frequency);
        amplitude *= 0.5f;
        frequency *= 2;
    }
    return sum;
}

const std::string NoiseBlock = block(std::string("\n") + OrdinaryShaders::ValueNoise,
                                     R"(    float sum = 0, amplitude = 0.5, frequency = 1;
    float2 p = (pos.xy - 0.5) / 4;
    for (int octave = 0; octave < 8; octave++) {
        sum += amplitude * valueNoise(p * frequency);
        amplitude *= 0.5;
        frequency *= 2;
    }
    return float4(sum, c.g, c.b, 1);
)");

const std::string MedianBlock = block("", R"(    float v[25];
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
            v[j * 5 + i] = src.Load(int3(clamp(int2(pos.xy) + int2(i - 2, j - 2), 0, 15), 0)).b;
    // The median network: the 13 smallest in order by exchanges.
)" + std::string(OrdinaryShaders::MedianExchanges) +
                                          "    return float4(v[12], c.r, c.g, 1);\n");

std::string switchBlock()
{
    std::string body = "    switch (int(c.r * 16 + c.g * 48) % 32) {\n";
    for (int k = 0; k < 32; ++k)
        body += "    case " + std::to_string(k) + ": return float4(" + std::to_string(k) + ".0 / 32, c.g * " +
                std::to_string(k % 5) + ", c.b, 1);\n";
    return block("", body + "    default: return 0;\n    }\n");
}

struct Row {
    const char* what;
    std::string header;
    std::function<Pixel(int x, int y)> expected;
};

class ScriptShaderFirstUse : public ScriptImages {};

INSTANTIATE_TEST_SUITE_P(Engine, ScriptShaderFirstUse, ::testing::Values("lua"));

TEST_P(ScriptShaderFirstUse, OrdinaryShadersGiveTheirPicturesAtTheirFirstCallWithinTheLimit)
{
    std::vector<Row> rows;
    const struct {
        const char* what;
        Lookup lookup;
    } lookups[] = {
        {"64 floats, read once", {64, 1, false}},
        {"4,096 floats, read three times (a curve per channel)", {4096, 1, true}},
        {"512 float3, read three times (a colour grade)", {512, 3, true}},
        {"4,096 float3, read once", {4096, 3, false}},
        {"256 float4, read three times", {256, 4, true}},
        {"4,096 float4, read once", {4096, 4, false}},
    };
    for (const auto& l : lookups)
        rows.push_back({l.what, lookupBlock(l.lookup),
                        [lookup = l.lookup](int x, int y) { return lookupPixel(lookup, input(x, y)); }});
    rows.push_back({"curves: a gamma and an S-curve",
                    block("", "    float3 g = pow(c.rgb, 2.2);\n    return float4(g * g * (3 - 2 * g), 1);\n"),
                    [](int x, int y) {
                        Pixel out{0, 0, 0, 1};
                        for (int k = 0; k < 3; ++k) {
                            const float g = std::pow(input(x, y)[k], 2.2f);
                            out[k] = g * g * (3 - 2 * g);
                        }
                        return out;
                    }});
    rows.push_back({"a Gaussian kernel of 9 taps",
                    block(OrdinaryShaders::GaussianWeights, std::string(OrdinaryShaders::GaussianSum) + "    return sum;\n"),
                    [](int x, int y) {
                        const float w[9] = {0.0162f, 0.0540f, 0.1216f, 0.1945f, 0.2270f,
                                            0.1945f, 0.1216f, 0.0540f, 0.0162f};
                        Pixel sum{};
                        for (int i = 0; i < 9; ++i)
                            for (int k = 0; k < 4; ++k)
                                sum[k] += w[i] * inputOrZero(x + i - 4, y)[k];
                        return sum;
                    }});
    rows.push_back({"fractal noise of 8 octaves", NoiseBlock, [](int x, int y) {
                        return Pixel{fbm(float(x) / 4, float(y) / 4), input(x, y)[1], input(x, y)[2], 1};
                    }});
    rows.push_back({"a 5 x 5 median network", MedianBlock, [](int x, int y) {
                        std::vector<float> v;
                        for (int j = -2; j <= 2; ++j)
                            for (int i = -2; i <= 2; ++i)
                                v.push_back(input(std::clamp(x + i, 0, Side - 1), std::clamp(y + j, 0, Side - 1))[2]);
                        std::nth_element(v.begin(), v.begin() + 12, v.end());
                        return Pixel{v[12], input(x, y)[0], input(x, y)[1], 1};
                    }});
    rows.push_back({"a 32-case switch", switchBlock(), [](int x, int y) {
                        const Pixel c = input(x, y);
                        const int k = int(c[0] * 16 + c[1] * 48) % 32;
                        return Pixel{float(k) / 32, c[1] * float(k % 5), c[2], 1};
                    }});
    for (const Row& row : rows) {
        log.lines.clear();
        ASSERT_EQ(runOn(inputImage(), "obj.pixelshader('ps', 'object', 'object')", row.header), "")
            << row.what << ": " << log.text();
        ASSERT_TRUE(leftImage) << row.what;
        const std::vector<Pixel> got = FrameFixture::read(*leftImage);
        ASSERT_EQ(got.size(), size_t(Side * Side)) << row.what;
        int wrong = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const Pixel wanted = row.expected(x, y);
                for (int k = 0; k < 4; ++k) {
                    // Half floats keep 11 bits: the tolerance grows with the value.
                    const float tolerance = Tolerance * std::max(1.0f, std::fabs(wanted[k]));
                    if (std::fabs(got[size_t(y * Side + x)][k] - wanted[k]) > tolerance && wrong++ < 4)
                        ADD_FAILURE() << row.what << " at " << x << ", " << y << "." << k << ": "
                                      << got[size_t(y * Side + x)][k] << ", expected " << wanted[k];
                }
            }
    }
}

// The regular files of the device's cache of compiled shaders (the test's
// own folder, see tests/support/TestMain.cpp).
size_t cachedShaders()
{
    const char* folder = std::getenv("MESA_SHADER_CACHE_DIR");
    size_t count = 0;
    std::error_code error;
    if (folder && fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder, error))
            count += entry.is_regular_file() && entry.path().filename() != "index" ? 1 : 0;
    return count;
}

TEST_P(ScriptShaderFirstUse, TheProgramsCompileOfATriedShaderComesFromTheDevicesCache)
{
    // Both shaders sample with the sampler slot left as it is, as a call
    // without a sampler argument does.
    const std::string header = lookupBlock({512, 3, true}) +
                               "--[[computeshader@cs:\nRWTexture2D<float4> target : register(u0);\n" +
                               table("float3", 3, 512) +
                               "[numthreads(8, 8, 1)] void cs(uint3 id : SV_DispatchThreadID)\n"
                               "{ float4 c = target[id.xy]; target[id.xy] = float4(L[int(round(saturate(c.g) * 511))], 1); }\n]]\n";
    // The device's own probes, once per device, go first: they are no
    // script's shaders.
    Media::Direct3DService::Get()->device->loopRoundLimit();
    Media::Direct3DService::Get()->device->loopWeightPerSecond();
    auto effect = makeEffect(header);
    // The first look-up compiles the script's shaders and tries them.
    ASSERT_TRUE(effect->findPixelShader("ps"));
    ASSERT_TRUE(effect->findComputeShader("cs"));
    const size_t tried = cachedShaders();
    EXPECT_GT(tried, 0u);
    // An image whose sides are no powers of two, as most are.
    constexpr int Width = 15, Height = 10;
    ASSERT_EQ(runOn(effect, inputImage(Width, Height),
                    "obj.pixelshader('ps', 'object', 'object')\nobj.computeshader('cs', 'object', nil, nil, 2, 2)"),
              "");
    const std::vector<Pixel> got = FrameFixture::read(*leftImage);
    ASSERT_EQ(got.size(), size_t(Width * Height));
    const Lookup grade{512, 3, true};
    const Pixel graded = lookupPixel(grade, input(3, 5));
    const int g = pick(std::min(graded[1], 1.0f), 512);
    expectPixel(got[size_t(5 * Width + 3)], {tableValue(g, 0), tableValue(g, 1), tableValue(g, 2), 1}, "both calls");
    // The calls compiled nothing the device had not compiled in the trial.
    EXPECT_EQ(cachedShaders(), tried);
}

} // namespace
