// Every blend and sampler state on the real device against the equations
// they stand for.
#include "media/GpuServices.h"

#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "platform/gpu/Device.h"
#include "system/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Platform::Gpu;
using Color = std::array<float, 4>;

namespace {

// Runs the shared blend, sampler and rasterizer states on the device and checks the pixels they
// produce. For blending and sampling, small CPU models compute the expected colour: blendReference
// uses factorValue for its weights, and sampleReference uses fetch to resolve texel addresses. The
// rasterizer test has no such model and compares counts of covered pixels between states and
// windings. Each drawing test takes its output off the context before reading it back. The last
// test needs no drawing and checks the error raised by a list entry that has no generator.
class StateLists : public ::testing::Test {
protected:
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
};

float factorValue(Blend blend, int channel, const Color& s, const Color& s1, const Color& d, const Color& f)
{
    switch (blend) {
    case Blend::Zero: return 0;
    case Blend::One: return 1;
    case Blend::SrcColor: return s[channel];
    case Blend::InvSrcColor: return 1 - s[channel];
    case Blend::SrcAlpha: return s[3];
    case Blend::InvSrcAlpha: return 1 - s[3];
    case Blend::DestAlpha: return d[3];
    case Blend::InvDestAlpha: return 1 - d[3];
    case Blend::DestColor: return d[channel];
    case Blend::InvDestColor: return 1 - d[channel];
    case Blend::BlendFactor: return f[channel];
    case Blend::InvBlendFactor: return 1 - f[channel];
    case Blend::Src1Alpha: return s1[3];
    case Blend::InvSrc1Alpha: return 1 - s1[3];
    // A factor without a case turns a blended sum into NaN, and EXPECT_NEAR fails on NaN, so such
    // a state cannot pass unnoticed.
    default: return NAN;
    }
}

// The blend equation of a Direct3D blend description.
Color blendReference(const BlendDesc& desc, const Color& s, const Color& s1, const Color& d, const Color& f)
{
    const RenderTargetBlendDesc& t = desc.renderTarget[0];
    // With blending off the source replaces the target, whatever factors the description holds.
    if (!t.blendEnable)
        return s;
    Color out;
    for (int c = 0; c < 4; ++c) {
        bool alpha = c == 3;
        Blend src = alpha ? t.srcBlendAlpha : t.srcBlend;
        Blend dst = alpha ? t.destBlendAlpha : t.destBlend;
        BlendOp op = alpha ? t.blendOpAlpha : t.blendOp;
        float a = s[c] * factorValue(src, c, s, s1, d, f);
        float b = d[c] * factorValue(dst, c, s, s1, d, f);
        // Max and Min compare the plain colours and ignore the factors; otherwise the weighted
        // terms are added. With factors One and InvSrcAlpha, the first case below gives red 0.6 *
        // 1 + 0.2 * (1 - 0.5) = 0.7.
        out[c] = op == BlendOp::Max ? std::max(s[c], d[c]) : op == BlendOp::Min ? std::min(s[c], d[c]) : a + b;
    }
    return out;
}

TEST_F(StateLists, EveryBlendStateFollowsItsEquation)
{
    Media::PixelShader shader;
    // The second output is not stored in a target of its own; it feeds the Src1Alpha and
    // InvSrc1Alpha factors.
    shader.loadFromSource("dual.hlsl", R"(
        cbuffer constant0 : register(b0) { float4 color0; float4 color1; };
        struct Output { float4 first : SV_Target0; float4 second : SV_Target1; };
        Output main(float4 position : SV_Position) { Output o; o.first = color0; o.second = color1; return o; })",
                          "main");
    // The first case has source alpha 0.5, where SrcAlpha and InvSrcAlpha are equal; the other
    // two, with alpha 1 and 0, tell them apart.
    struct Case {
        Color source, second, target, factor;
    } cases[] = {
        {{0.6f, 0.3f, 0.2f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.25f}, {0.2f, 0.4f, 0.8f, 0.75f}, {0.3f, 0.5f, 0.7f, 0.9f}},
        {{0.0f, 0.5f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.0f}, {0.0f, 0.25f, 1.0f, 0.5f}},
        {{0.25f, 0.0f, 0.75f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.25f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}},
    };
    auto& blends = *services.blends;
    for (size_t index = 0; index < blends.size(); ++index) {
        const auto& state = blends[index].createResource();
        for (const Case& c : cases) {
            std::vector<float> fill;
            for (int i = 0; i < 4; ++i)
                fill.insert(fill.end(), c.target.begin(), c.target.end());
            // Blending changes the target, so each draw starts from a fresh one with the case's
            // colour in its four pixels.
            auto target = GpuTest::image(2, 2, fill);
            float constants[8];
            std::copy(c.source.begin(), c.source.end(), constants);
            std::copy(c.second.begin(), c.second.end(), constants + 4);
            std::shared_ptr<Buffer> buffer;
            Media::ConstantBufferCommon::create(buffer, constants, 32);
            d3d.context->setConstantBuffer(ShaderStage::Pixel, 0, buffer);
            d3d.setRenderTargetResource(*target);
            shader.draw(shader, state, c.factor.data());
            d3d.context->omSetRenderTargets(0, nullptr);
            // The expectation comes from the state's own description, so the test proves that the
            // device follows it, not that a given index holds a particular state.
            Color expected = blendReference(state->desc(), c.source, c.second, c.target, c.factor);
            auto got = GpuTest::pixels(*target);
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(expected[ch], got[ch], 2e-3 + std::fabs(expected[ch]) * 2e-3)
                    << "blend state " << index << " channel " << ch;
        }
    }
}

struct Address {
    AddressMode u, v;
};

float fetch(const std::vector<float>& texels, int w, int h, int x, int y, int c, Address mode, float border)
{
    auto map = [](int i, int n, AddressMode m, bool& outside) {
        switch (m) {
        // The remainder of a negative number is negative in C++, so n is added before the second
        // one: for n = 4, -1 becomes 3.
        case AddressMode::Wrap: return ((i % n) + n) % n;
        case AddressMode::Mirror: {
            // The index repeats every 2n texels with the second half reversed, so the edge texel
            // appears twice: for n = 4, both 3 and 4 give 3, and -1 gives 0.
            int period = ((i % (2 * n)) + 2 * n) % (2 * n);
            return period < n ? period : 2 * n - 1 - period;
        }
        case AddressMode::Clamp: return std::clamp(i, 0, n - 1);
        default:
            // One axis outside is enough to select the border, so the flag is kept across both
            // calls. The clamped index returned here is then not used for reading.
            outside = outside || i < 0 || i >= n;
            return std::clamp(i, 0, n - 1);
        }
    };
    bool outside = false;
    int xi = map(x, w, mode.u, outside);
    int yi = map(y, h, mode.v, outside);
    return outside ? border : texels[(size_t(yi) * w + xi) * 4 + c];
}

float sampleReference(const std::vector<float>& texels, int w, int h, float u, float v, int c, bool linear,
                      Address mode, float border)
{
    // Floor, unlike a cast alone, rounds negative coordinates down, so -0.4 falls in texel -1 and
    // not in texel 0.
    if (!linear)
        return fetch(texels, w, h, int(std::floor(u * w)), int(std::floor(v * h)), c, mode, border);
    // Texel centres lie at half positions, hence the shift. For u = 0.3 and w = 4, x is 0.7, so
    // texel 0 weighs 0.3 and texel 1 weighs 0.7. Addressing applies to each of the four texels, so
    // a border can enter with part of the weight.
    float x = u * w - 0.5f, y = v * h - 0.5f;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    float a = fetch(texels, w, h, x0, y0, c, mode, border) * (1 - fx) + fetch(texels, w, h, x0 + 1, y0, c, mode, border) * fx;
    float b = fetch(texels, w, h, x0, y0 + 1, c, mode, border) * (1 - fx) +
              fetch(texels, w, h, x0 + 1, y0 + 1, c, mode, border) * fx;
    return a * (1 - fy) + b * fy;
}

TEST_F(StateLists, EverySamplerAddressesAndFiltersAsDescribed)
{
    Media::PixelShader shader;
    // Pixel p has its centre at p + 0.5, which truncates to p, so the 8 by 1 target holds one
    // sample for each point.
    shader.loadFromSource("sample.hlsl", R"(
        Texture2D texture0 : register(t0);
        SamplerState sampler0 : register(s0);
        cbuffer constant0 : register(b0) { float4 points[8]; };
        float4 main(float4 position : SV_Position) : SV_Target {
            return texture0.SampleLevel(sampler0, points[int(position.x)].xy, 0); })",
                          "main");
    const int w = 4, h = 4;
    std::vector<float> texels;
    // Red rises with x and green with y, which exposes a wrong column or row. Blue is 0.5
    // throughout, so a change in it can only come from the border.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            texels.insert(texels.end(), {(x + 1) / 8.0f, (y + 1) / 8.0f, 0.5f, 0.25f + 0.125f * float(x + y) / 2});
    auto source = GpuTest::image(w, h, texels);
    float points[8][4] = {{0.125f, 0.125f}, {0.3f, 0.6f},  {-0.3f, 0.5f}, {1.2f, 1.4f},
                          {0.5f, -0.1f},    {1.6f, 0.33f}, {-1.1f, -0.6f}, {2.3f, 0.9f}};
    std::shared_ptr<Buffer> buffer;
    Media::ConstantBufferCommon::create(buffer, points, sizeof(points));
    // The position in this table is the index in the sampler list. Entry 4 mixes two modes and so
    // catches swapped axes; entries 0 and 7 differ only in the border value.
    struct Expected {
        bool linear;
        Address address;
        float border;
    } samplers[8] = {
        {true, {AddressMode::Border, AddressMode::Border}, 0}, {true, {AddressMode::Clamp, AddressMode::Clamp}, 0},
        {true, {AddressMode::Wrap, AddressMode::Wrap}, 0},     {true, {AddressMode::Mirror, AddressMode::Mirror}, 0},
        {true, {AddressMode::Mirror, AddressMode::Border}, 0}, {false, {AddressMode::Border, AddressMode::Border}, 0},
        {false, {AddressMode::Clamp, AddressMode::Clamp}, 0},  {true, {AddressMode::Border, AddressMode::Border}, 1},
    };
    for (int index = 0; index < 8; ++index) {
        auto target = Media::ResourceBuffer::createWithFormat(8, 1, 10);
        d3d.context->setSampler(ShaderStage::Pixel, 0, (*services.samplers)[size_t(index)].createResource());
        shader.drawTextureWithConstants(*target, *source, buffer);
        auto got = GpuTest::pixels(*target);
        for (int p = 0; p < 8; ++p)
            for (int c = 0; c < 4; ++c) {
                float expected = sampleReference(texels, w, h, points[p][0], points[p][1], c, samplers[index].linear,
                                                 samplers[index].address, samplers[index].border);
                // The tolerance leaves room for the limited precision of the device's filter
                // weights.
                EXPECT_NEAR(expected, got[size_t(p) * 4 + c], 0.01f)
                    << "sampler " << index << " point " << p << " channel " << c;
            }
    }
}

TEST_F(StateLists, RasterizerStatesCullAndFillAsDescribed)
{
    // One clockwise triangle (on screen) over the left half, drawn with each
    // state: 0 and 1 keep it (clockwise is front), 2 draws only its edges.
    Media::PixelShader shader;
    shader.loadFromSource("white.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return 1; }", "main");
    auto& list = *services.shaders;
    // Seven floats make a vertex, x and y first. Both arrays hold the same three corners; swapping
    // the last two reverses the winding.
    const float clockwise[] = {-1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, -1, -1, 0, 1, 0, 0, 0};
    const float counter[] = {-1, 1, 0, 1, 0, 0, 0, -1, -1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0};
    int drawn[3][2];
    for (int state = 0; state < 3; ++state) {
        for (int winding = 0; winding < 2; ++winding) {
            auto target = Media::ResourceBuffer::createWithFormat(16, 16, 10);
            const float zero[4] = {0, 0, 0, 0};
            target->clear(zero);
            d3d.clearBoundState();
            d3d.setRenderTargetResource(*target);
            d3d.context->rsSetState((*services.rasterizers)[size_t(state)].createResource());
            d3d.context->omSetBlendState((*services.blends)[4].createResource(), nullptr, 0xffffffff);
            d3d.context->vsSetShader(list.fullScreenTexcoordVertexShader.shader);
            d3d.context->iaSetInputLayout(list.fullScreenTexcoordVertexShader.inputLayout);
            d3d.context->psSetShader(shader.shader);
            d3d.drawTriangle(winding == 0 ? clockwise : counter);
            d3d.context->omSetRenderTargets(0, nullptr);
            auto got = GpuTest::pixels(*target);
            int lit = 0;
            // The shader writes 1 to all channels over a target cleared to 0, so alpha alone tells
            // whether a pixel was covered.
            for (size_t i = 3; i < got.size(); i += 4)
                lit += got[i] > 0.5f;
            drawn[state][winding] = lit;
        }
    }
    // Keeps the last rasterizer state, which draws only edges, from reaching a later test.
    d3d.clearBoundState();
    EXPECT_GT(drawn[0][0], 60);
    // State 0 must fill the same pixels for either winding, so it does not cull; state 1 must
    // match it for the clockwise triangle and draw nothing for the other.
    EXPECT_EQ(drawn[0][0], drawn[0][1]);
    EXPECT_EQ(drawn[0][0], drawn[1][0]);
    EXPECT_EQ(0, drawn[1][1]);
    EXPECT_GT(drawn[2][0], 0);
    EXPECT_LT(drawn[2][0], drawn[0][0]);
}

TEST_F(StateLists, AnEntryWithoutGeneratorNamesItsList)
{
    Media::ComResource<BlendState> empty;
    try {
        empty.createResource();
        // FAIL records the failure and returns from the test, so a call that does not throw never
        // reaches the message checks.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("resource generator not set."), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("ComResource<"), std::string::npos);
    }
}

} // namespace
