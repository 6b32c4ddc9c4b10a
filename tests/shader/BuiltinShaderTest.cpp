// Each built-in shader program on small images against a CPU reference of
// its formula. Images are RGBA16F, so values agree to half precision
// (relative 2^-10) plus the error of the formula's own float steps.
#include "media/GpuServices.h"

#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ImageBuffer.h"
#include "platform/gpu/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace Platform::Gpu;
using Color = std::array<float, 4>;

namespace {

// Width and height differ, so a shader that mixes up the axes cannot match by chance.
constexpr int W = 4, H = 3;

// Holds the shared GPU services and the helpers that most tests use in the same order: build a
// source from texel(), draw into a target, then compare the target with a formula over texel().
class BuiltinShaders : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration and the shader list is taken from
    // services, so this has to stay above it.
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
    ::Shader::ShaderList& list = *services.shaders;

    // The reference colour at a position, with colour already multiplied by alpha. Alpha steps
    // through 0.25, 0.5, 0.75 and 1, so it is never 0 and a formula may divide by it. For example
    // (1, 1) with seed 0 gives alpha 1 and the colour 0.3, 0.4, 0.7. A different seed shifts alpha
    // and blue, which tells two images apart.
    static Color texel(int x, int y, int seed = 0)
    {
        float a = 0.25f + 0.25f * float((x + 2 * y + seed) % 4);
        return {a * (0.1f + 0.2f * x), a * (0.15f + 0.25f * y), a * (0.9f - 0.1f * float(x + y + seed)), a};
    }

    // Lays the texels out row by row, four floats to a pixel, which is the order expectImage uses
    // when it indexes the pixels read back.
    static std::vector<float> texels(int w, int h, int seed = 0)
    {
        std::vector<float> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Color c = texel(x, y, seed);
                out.insert(out.end(), c.begin(), c.end());
            }
        return out;
    }

    // Copies size bytes into a zero-filled block and makes a constant buffer from it. The object
    // behind data has to be at least size bytes long.
    std::shared_ptr<Buffer> constants(const void* data, uint32_t size)
    {
        // Direct3D wants constant buffer sizes in multiples of 16, so the size is rounded up: 4
        // becomes 16, 20 becomes 32 and 80 stays 80.
        std::vector<uint8_t> padded((size + 15) / 16 * 16, 0);
        std::memcpy(padded.data(), data, size);
        std::shared_ptr<Buffer> buffer;
        Media::ConstantBufferCommon::create(buffer, padded.data(), uint32_t(padded.size()));
        return buffer;
    }

    // Reads the whole target back and compares it channel by channel with expected(x, y). Unbind a
    // target that was bound by hand before calling this.
    void expectImage(Media::ResourceBuffer& target, const std::function<Color(int, int)>& expected,
                     const char* what, float tolerance = 3e-3f)
    {
        auto got = GpuTest::pixels(target);
        for (uint32_t y = 0; y < target.height; ++y)
            for (uint32_t x = 0; x < target.width; ++x) {
                Color e = expected(int(x), int(y));
                // The allowance has a fixed part and one that grows with the value, as half-float
                // steps do. With the default tolerance an expected 0.5 may be off by 0.003 +
                // 0.001.
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(e[c], got[(size_t(y) * target.width + x) * 4 + c], tolerance + std::fabs(e[c]) * 2e-3f)
                        << what << " at " << x << "," << y << " channel " << c;
            }
    }
};

TEST_F(BuiltinShaders, CopiesFillsAndPerPixelFormulas)
{
    auto source = GpuTest::image(W, H, texels(W, H));
    struct Simple {
        uint32_t index;
        std::function<Color(Color)> formula;
    } simple[] = {
        {::Shader::Copy, [](Color c) { return c; }},
        {::Shader::Premultiply, [](Color c) { return Color{c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]}; }},
        {::Shader::Unpremultiply, [](Color c) { return Color{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]}; }},
        {::Shader::Opaque, [](Color c) { return Color{c[0], c[1], c[2], 1}; }},
        {::Shader::ClampToAlpha,
         [](Color c) {
             Color o;
             // Alpha goes through the same clamp but comes out unchanged, unless it is negative.
             for (int i = 0; i < 4; ++i)
                 o[i] = std::min(std::max(c[i], 0.0f), c[3]);
             return o;
         }},
        {::Shader::Saturate,
         [](Color c) {
             for (float& v : c)
                 v = std::clamp(v, 0.0f, 1.0f);
             return c;
         }},
        {::Shader::FillOne, [](Color) { return Color{1, 1, 1, 1}; }},
    };
    for (const Simple& s : simple) {
        // A fresh target for each shader, so that a draw which does nothing cannot pass on the
        // previous result.
        auto target = Media::ResourceBuffer::createWithFormat(W, H, 10);
        list.pixelShaders[s.index].drawTexture(*target, *source);
        expectImage(*target, [&](int x, int y) { return s.formula(texel(x, y)); }, "simple shader");
    }

    // Values outside 0..1 for the clamps.
    std::vector<float> wide = {-0.5f, 1.5f, 0.25f, 0.5f, 2.0f, -1.0f, 0.75f, 1.25f};
    auto out = GpuTest::image(2, 1, wide);
    auto clamped = Media::ResourceBuffer::createWithFormat(2, 1, 10);
    list.pixelShaders[::Shader::ClampToAlpha].drawTexture(*clamped, *out);
    // The upper limit is the pixel's own alpha, not 1. With alpha 0.5 the 1.5 drops to 0.5, and
    // with alpha 1.25 the 2.0 is only cut to 1.25.
    expectImage(*clamped, [](int x, int) { return x == 0 ? Color{0, 0.5f, 0.25f, 0.5f} : Color{1.25f, 0, 0.75f, 1.25f}; },
                "clamp to alpha");
    // Reusing the target is fine here because both pixels expect something else than before; alpha
    // 1.25 now has to become 1.
    list.pixelShaders[::Shader::Saturate].drawTexture(*clamped, *out);
    expectImage(*clamped, [](int x, int) { return x == 0 ? Color{0, 1, 0.25f, 0.5f} : Color{1, 0, 0.75f, 1}; },
                "saturate");
}

TEST_F(BuiltinShaders, ConstantsDriveColourOffsetAndOpacity)
{
    auto source = GpuTest::image(W, H, texels(W, H));
    auto target = Media::ResourceBuffer::createWithFormat(W, H, 10);

    float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    // The colour is written as given, without being multiplied by its alpha of 0.8.
    list.pixelShaders[::Shader::FillColor].drawWithConstants(*target, constants(color, 16));
    expectImage(*target, [&](int, int) { return Color{0.2f, 0.4f, 0.6f, 0.8f}; }, "fill colour");

    // Only the alpha of the source counts, and it scales all four constants. At (0, 0) alpha is
    // 0.25, which gives 0.05, 0.1, 0.15, 0.2.
    list.pixelShaders[::Shader::AlphaColor].drawTextureWithConstants(*target, *source, constants(color, 16));
    expectImage(*target, [&](int x, int y) {
        float a = texel(x, y)[3];
        return Color{a * 0.2f, a * 0.4f, a * 0.6f, a * 0.8f};
    }, "alpha colour");

    float alpha = 0.5f;
    list.pixelShaders[::Shader::Opacity].drawTextureWithConstants(*target, *source, constants(&alpha, 4));
    expectImage(*target, [&](int x, int y) {
        Color c = texel(x, y);
        for (float& v : c)
            v *= 0.5f;
        return c;
    }, "opacity");

    // The offset is added to the target position to find the source texel, so the image appears to
    // move the opposite way: target (0, 1) shows source (1, 0).
    int32_t offset[2] = {1, -1};
    list.pixelShaders[::Shader::CopyOffset].drawTextureWithConstants(*target, *source, constants(offset, 8));
    expectImage(*target, [&](int x, int y) {
        int sx = x + 1, sy = y - 1;
        // With this offset only the right column and the top row read outside the source, so two
        // bounds checks are enough.
        return sx < W && sy >= 0 ? texel(sx, sy) : Color{0, 0, 0, 0};
    }, "copy from an offset (outside reads 0)");

    // Far enough out that all pixels clamp to one corner: x + (-10) is below 0 and y + 40 is past
    // the last row, which leaves texel (0, 2).
    int32_t far[2] = {-10, 40};
    list.pixelShaders[::Shader::CopyOffsetClamp].drawTextureWithConstants(*target, *source, constants(far, 8));
    expectImage(*target, [&](int, int) { return texel(0, H - 1); }, "clamped offset repeats the edge");

    // The member order is the layout the shader reads: opacity in the first 4 bytes, then the two
    // offset integers, 12 bytes in all.
    struct {
        float alpha;
        int32_t offset[2];
    } both = {0.25f, {-1, 0}};
    list.pixelShaders[::Shader::OffsetOpacity].drawTextureWithConstants(*target, *source, constants(&both, 12));
    expectImage(*target, [&](int x, int y) {
        if (x == 0)
            return Color{0, 0, 0, 0};
        Color c = texel(x - 1, y);
        for (float& v : c)
            v *= 0.25f;
        return c;
    }, "offset and opacity");
}

TEST_F(BuiltinShaders, ColourMatricesApplyRowsAndOffset)
{
    std::vector<float> values = texels(W, H);
    // This is the red of pixel (0, 0). The YUV-to-RGB pass has to use the 1.5 unclamped, so the
    // two passes differ here.
    values[0] = 1.5f; // clamped by the RGB-to-YUV pass
    auto source = GpuTest::image(W, H, values);
    // Four matrix rows of four floats, then the four offsets at index 16 to 19. The last row is 0,
    // 0, 0, 1 and the last offset is 0, so alpha is not mixed with colour.
    float block[20] = {0.5f, 0.25f, 0.125f, 0.0f, -0.25f, 1.0f, 0.5f, 0.1f,
                       0.3f, 0.3f,  0.3f,   0.2f, 0.0f,   0.0f, 0.0f, 1.0f,
                       0.1f, -0.2f, 0.05f,  0.0f};
    auto buffer = constants(block, sizeof(block));
    auto target = Media::ResourceBuffer::createWithFormat(W, H, 10);
    auto row = [&](int i, const Color& c) {
        return block[i * 4] * c[0] + block[i * 4 + 1] * c[1] + block[i * 4 + 2] * c[2] + block[i * 4 + 3] * c[3];
    };
    // Reads the uploaded values instead of calling texel(), because the first one was changed.
    auto value = [&](int x, int y) {
        size_t i = (size_t(y) * W + x) * 4;
        return Color{values[i], values[i + 1], values[i + 2], values[i + 3]};
    };
    list.pixelShaders[::Shader::YuvToRgb].drawTextureWithConstants(*target, *source, buffer);
    expectImage(*target, [&](int x, int y) {
        Color t = value(x, y);
        // The offset is added before the matrix, and the source alpha is replaced by 1, so the
        // result is opaque.
        Color c{t[0] + block[16], t[1] + block[17], t[2] + block[18], 1 + block[19]};
        return Color{row(0, c), row(1, c), row(2, c), row(3, c)};
    }, "YUV to RGB");
    list.pixelShaders[::Shader::RgbToYuv].drawTextureWithConstants(*target, *source, buffer);
    expectImage(*target, [&](int x, int y) {
        Color c = value(x, y);
        for (float& v : c)
            v = std::clamp(v, 0.0f, 1.0f);
        // Here the order is reversed: clamp, multiply by the matrix, then add the offset. The
        // source alpha is kept.
        return Color{row(0, c) + block[16], row(1, c) + block[17], row(2, c) + block[18], row(3, c) + block[19]};
    }, "RGB to YUV");
}

TEST_F(BuiltinShaders, BoxDownscaleAndAdaptiveResize)
{
    // The odd width leaves the horizontal pass without a partner for its last column.
    const int w = 5, h = 4;
    auto source = GpuTest::image(w, h, texels(w, h));
    int32_t step[2] = {2, 0};
    // Five columns halve to three. The last one averages column 4 with column 5, which is clamped
    // back to 4, so it equals column 4.
    auto narrow = Media::ResourceBuffer::createWithFormat(3, h, 10);
    list.pixelShaders[::Shader::BoxHorizontal].drawTextureWithConstants(*narrow, *source, constants(step, 8));
    expectImage(*narrow, [&](int x, int y) {
        Color a = texel(std::min(2 * x, w - 1), y), b = texel(std::min(2 * x + 1, w - 1), y);
        return Color{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2};
    }, "horizontal box (the last column repeats)");
    auto low = Media::ResourceBuffer::createWithFormat(w, 2, 10);
    list.pixelShaders[::Shader::BoxVertical].drawTextureWithConstants(*low, *source, constants(step, 8));
    expectImage(*low, [&](int x, int y) {
        // The even height needs no clamp: row 1 of the target averages source rows 2 and 3.
        Color a = texel(x, 2 * y), b = texel(x, 2 * y + 1);
        return Color{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2};
    }, "vertical box");

    // Halving with inverseRatio 2: 2 x 2 samples land on texel centres, a box filter.
    auto big = GpuTest::image(8, 8, texels(8, 8));
    auto half = Media::ResourceBuffer::createWithFormat(4, 4, 10);
    // The resize shader samples through slot 0, and the draw call below passes only textures and
    // constants, so the sampler has to be bound by hand first.
    d3d.context->setSampler(ShaderStage::Pixel, 0, (*services.samplers)[1].createResource());
    // Source size over target size on both axes: 8 / 4 = 2.
    float ratio[2] = {2, 2};
    list.pixelShaders[::Shader::Resize].drawTextureWithConstants(*half, *big, constants(ratio, 8));
    expectImage(*half, [&](int x, int y) {
        Color sum{0, 0, 0, 0};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                Color c = texel(2 * x + i, 2 * y + j);
                // Four samples of equal weight, so each adds a quarter of its value.
                for (int k = 0; k < 4; ++k)
                    sum[k] += c[k] / 4;
            }
        return sum;
    }, "resize by supersampling", 6e-3f);
    // Ratio 1 is one filtered sample at the pixel: a copy.
    float one[2] = {1, 1};
    auto same = Media::ResourceBuffer::createWithFormat(8, 8, 10);
    list.pixelShaders[::Shader::Resize].drawTextureWithConstants(*same, *big, constants(one, 8));
    expectImage(*same, [&](int x, int y) { return texel(x, y); }, "resize by 1", 6e-3f);
}

TEST_F(BuiltinShaders, ThresholdAndLightSpaces)
{
    auto source = GpuTest::image(W, H, texels(W, H));
    auto target = Media::ResourceBuffer::createWithFormat(W, H, 10);
    float threshold[3] = {0.1f, 3.0f, 0.4f};
    list.pixelShaders[::Shader::Threshold].drawTextureWithConstants(*target, *source, constants(threshold, 12));
    expectImage(*target, [&](int x, int y) {
        Color c = texel(x, y);
        // Brightness above the first constant, times the second, is a weight w that multiplies the
        // colour. The third constant caps the colour, and alpha is w capped at 1. At (1, 1) the
        // luma is 0.4043, so w is 0.3043 * 3 = 0.913 and the colour is 0.274, 0.365 and 0.639 cut
        // to 0.4.
        float w = std::max(0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2] - 0.1f, 0.0f) * 3.0f;
        return Color{std::min(w * c[0], 0.4f), std::min(w * c[1], 0.4f), std::min(w * c[2], 0.4f), std::min(w, 1.0f)};
    }, "threshold");

    float base = 1.5f;
    list.pixelShaders[::Shader::ExpLight].drawTextureWithConstants(*target, *source, constants(&base, 4));
    expectImage(*target, [&](int x, int y) {
        Color c = texel(x, y);
        // Alpha passes through unchanged. A colour of 0 becomes e, about 2.718, because of the
        // added 1, which the way back has to take off again.
        return Color{std::exp(c[0] * 1.5f + 1), std::exp(c[1] * 1.5f + 1), std::exp(c[2] * 1.5f + 1), c[3]};
    }, "into light space", 1e-2f);
    // And back: the two are inverses for the same base.
    auto back = Media::ResourceBuffer::createWithFormat(W, H, 10);
    // The way back takes the reciprocal of the base, not the base itself; passing 1.5 would not
    // restore the image.
    float inverse = 1 / 1.5f;
    list.pixelShaders[::Shader::LogLight].drawTextureWithConstants(*back, *target, constants(&inverse, 4));
    expectImage(*back, [&](int x, int y) { return texel(x, y); }, "out of light space", 1e-2f);
}

TEST_F(BuiltinShaders, SampledStretchAndTransitionMask)
{
    // Black and red in the upper row, green and blue in the lower, all opaque. The table t below
    // repeats these colours by row, column and channel, and must change with them.
    auto source = GpuTest::image(2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    auto target = Media::ResourceBuffer::createWithFormat(4, 4, 10);
    // The same sampler as for the resize. The expected values need it to blend linearly and to
    // repeat the edge texels.
    d3d.context->setSampler(ShaderStage::Pixel, 0, (*services.samplers)[1].createResource());
    list.pixelShaders[::Shader::Stretch].drawTexture(*target, *source);
    auto bilinear = [](float u, float v, int c) {
        const float t[2][2][3] = {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 0, 1}}};
        // Texel centres lie at half positions, hence the 0.5, and the clamp repeats the edge. The
        // four target columns have centres at u = 0.125, 0.375, 0.625 and 0.875, which blend by 0,
        // 0.25, 0.75 and 1.
        float x = std::clamp(u * 2 - 0.5f, 0.0f, 1.0f), y = std::clamp(v * 2 - 0.5f, 0.0f, 1.0f);
        return (t[0][0][c] * (1 - x) + t[0][1][c] * x) * (1 - y) + (t[1][0][c] * (1 - x) + t[1][1][c] * x) * y;
    };
    expectImage(*target, [&](int x, int y) {
        float u = (x + 0.5f) / 4, v = (y + 0.5f) / 4;
        return Color{bilinear(u, v, 0), bilinear(u, v, 1), bilinear(u, v, 2), 1};
    }, "stretch", 1e-2f);

    auto grey = GpuTest::image(W, H, texels(W, H));
    auto mask = Media::ResourceBuffer::createWithFormat(W, H, 10);
    // The first two constants are the lower and upper edge of the ramp, and 0.7 in the formula
    // below is their distance.
    float limits[4] = {0.2f, 0.9f, 1.0f, 1.0f};
    list.pixelShaders[::Shader::TransitionMask].drawTextureWithConstants(*mask, *grey, constants(limits, 16));
    expectImage(*mask, [&](int x, int y) {
        Color c = texel(x, y);
        float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        // Brightness is inverted, so dark pixels get the higher mask value. At (1, 1) the luma
        // 0.4043 gives (0.5957 - 0.2) / 0.7 = 0.565, and the smooth curve v * v * (3 - 2 * v)
        // turns that into about 0.597. Only alpha carries the result.
        float v = std::clamp(((1 - luma) - 0.2f) / 0.7f, 0.0f, 1.0f);
        return Color{0, 0, 0, v * v * (3 - 2 * v)};
    }, "transition mask", 1e-2f);
}

TEST_F(BuiltinShaders, TwoTargetsAtOnce)
{
    // Different seeds make the sources differ in alpha and blue, so swapped inputs or outputs
    // would be noticed.
    auto a = GpuTest::image(W, H, texels(W, H, 0));
    auto b = GpuTest::image(W, H, texels(W, H, 1));
    auto first = Media::ResourceBuffer::createWithFormat(W, H, 10);
    auto second = Media::ResourceBuffer::createWithFormat(W, H, 10);
    // The test binds the targets and sources itself instead of using a drawTexture helper, so it
    // has to create the views before it reads them from the buffers.
    first->createRenderTargetView();
    second->createRenderTargetView();
    a->createShaderResourceView();
    b->createShaderResourceView();
    std::shared_ptr<View> targets[2] = {first->renderTargetView, second->renderTargetView};
    d3d.context->omSetRenderTargets(2, targets);
    // The viewport has to be set by hand as well, to cover the whole target.
    d3d.context->rsSetViewport({0, 0, float(W), float(H), 0, 1});
    d3d.context->setShaderResource(ShaderStage::Pixel, 0, a->shaderResourceView);
    d3d.context->setShaderResource(ShaderStage::Pixel, 1, b->shaderResourceView);
    auto& shader = list.pixelShaders[::Shader::CopyTwo];
    shader.draw(shader, nullptr, nullptr);
    // Unbind the inputs and then the targets before the pixels are read. Direct3D does not let a
    // resource be bound for reading and for writing at the same time.
    d3d.context->setShaderResource(ShaderStage::Pixel, 0, nullptr);
    d3d.context->setShaderResource(ShaderStage::Pixel, 1, nullptr);
    d3d.context->omSetRenderTargets(0, nullptr);
    expectImage(*first, [&](int x, int y) { return texel(x, y, 0); }, "first target");
    expectImage(*second, [&](int x, int y) { return texel(x, y, 1); }, "second target");
}

// The compositing formulas, before the blend state.
Color composite(int blend, Color s, float opacity, Color D)
{
    // Splits a colour into brightness and two colour differences. The differences are 0 for grey,
    // since each row of factors after the first adds up to 0.
    auto y = [](float r, float g, float b) { return std::array<float, 3>{0.299f * r + 0.587f * g + 0.114f * b,
                                                                       -0.169f * r - 0.331f * g + 0.5f * b,
                                                                       0.5f * r - 0.419f * g - 0.081f * b}; };
    // The way back from brightness and differences, with rounded factors, so a round trip is close
    // but not exact.
    auto rgb = [](std::array<float, 3> v) {
        return std::array<float, 3>{v[0] + 1.402f * v[2], v[0] - 0.344f * v[1] - 0.714f * v[2], v[0] + 1.772f * v[1]};
    };
    float a = s[3];
    Color out{0, 0, 0, a * opacity};
    // Turns a weighted sum back into plain colour by dividing by its own alpha, then multiplies by
    // the alpha wanted for the result. t[3] must not be 0; the frame alpha is at least 0.25 in the
    // test below, which ensures that.
    auto div = [](Color t, float scale) {
        return Color{t[0] / t[3] * scale, t[1] / t[3] * scale, t[2] / t[3] * scale, scale};
    };
    // Modes 20 to 23 work out the resulting alpha themselves and return here. The other modes keep
    // the source alpha times opacity that is already in out.
    switch (blend) {
    // Adds colours and alphas. With source alpha 0.5, opacity 0.75 and frame alpha 0.75 the sum is
    // 1.125, so the colour is divided by 1.125 and the alpha is capped at 1.
    case 20: {
        Color t{s[0] * opacity + D[0], s[1] * opacity + D[1], s[2] * opacity + D[2], a * opacity + D[3]};
        return div(t, std::min(a * opacity + D[3], 1.0f));
    }
    // The frame is first weakened by the source's cover. With the same numbers k is 0.625 and the
    // mixed alpha is 0.375 + 0.469 = 0.844, but the result is still scaled to the capped plain
    // sum, 1.
    case 21: {
        float k = 1 - a * opacity;
        Color t{s[0] * opacity + D[0] * k, s[1] * opacity + D[1] * k, s[2] * opacity + D[2] * k, a * opacity + D[3] * k};
        return div(t, std::min(a * opacity + D[3], 1.0f));
    }
    // The same sum as mode 20, but the result takes the larger of the two alphas, 0.75 with those
    // numbers.
    case 22: {
        Color t{s[0] * opacity + D[0], s[1] * opacity + D[1], s[2] * opacity + D[2], a * opacity + D[3]};
        return div(t, std::max(D[3], a * opacity));
    }
    // The source only removes alpha from the frame and its colour is ignored: 0.75 - 0.375 leaves
    // 0.375, and it stops at 0.
    case 23: return div(D, std::max(D[3] - a * opacity, 0.0f));
    }
    if (blend == 8 || blend == 9) {
        auto ys = y(s[0], s[1], s[2]);
        // The source colour is already multiplied by its alpha, so the frame is multiplied by the
        // same alpha before parts of the two are combined. Mode 8 takes brightness from the source
        // and the colour differences from the frame, mode 9 the reverse.
        auto yd = y(a * D[0], a * D[1], a * D[2]);
        auto c = blend == 8 ? rgb({ys[0], yd[1], yd[2]}) : rgb({yd[0], ys[1], ys[2]});
        for (int i = 0; i < 3; ++i)
            out[i] = c[i] * opacity;
        return out;
    }
    // sc already contains the alpha a while d does not, which is why d is multiplied by a wherever
    // the two are added or compared.
    for (int i = 0; i < 3; ++i) {
        float sc = s[i], d = D[i], c;
        switch (blend) {
        case 1: c = d * a + sc; break;
        case 2: c = d * a - sc; break;
        case 3: c = d * sc; break;
        case 4: c = sc + d * (a - sc); break;
        // The frame value picks the branch. With a = 1 and sc = 0.6, d = 0.25 gives 2 * 0.25 * 0.6
        // = 0.3, and d = 0.75 gives 2 * (0.6 + 0.75 * 0.4) - 1 = 0.8.
        case 5: c = d < 0.5f ? 2 * d * sc : 2 * (sc + d * (a - sc)) - a; break;
        case 6: c = std::max(sc, a * d); break;
        case 7: c = std::min(sc, a * d); break;
        // The upper limit is a and not 1, so that the colour does not exceed its own alpha.
        case 10: c = std::clamp(d * a + sc - a, 0.0f, a); break;
        case 11: c = std::clamp(d * a + 2 * sc - a, 0.0f, a); break;
        case 12: c = std::fabs(d * a - sc); break;
        // Mode 0 ends here: the source as it is.
        default: c = sc; break;
        }
        out[i] = c * opacity;
    }
    return out;
}

TEST_F(BuiltinShaders, EveryBlendModeComposites)
{
    std::vector<float> frameTexels = texels(W, H, 2);
    // One transparent source pixel: it is discarded and the target keeps its value.
    std::vector<float> withHole = texels(W, H, 0);
    // Index 3 is the alpha of pixel (0, 0). Its colour stays, so only the alpha can cause the
    // discard.
    withHole[3] = 0.0f;
    auto holed = GpuTest::image(W, H, withHole);
    auto frame = GpuTest::image(W, H, frameTexels);
    for (int blend : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23}) {
        for (int offsetCase = 0; offsetCase < 2; ++offsetCase) {
            auto target = Media::ResourceBuffer::createWithFormat(W, H, 10);
            // Discarded pixels keep this value, which tells them apart from pixels written as 0.
            const float marker[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            target->clear(marker);
            // 16 bytes in the order the shader reads them: mode, opacity, offset. The offset is
            // passed to the plain variant as 0.
            struct {
                int32_t blend;
                float alpha;
                int32_t offset[2];
            } c = {blend, 0.75f, {offsetCase, 0}};
            auto& shader = list.pixelShaders[offsetCase ? ::Shader::BlendModeOffset : ::Shader::BlendMode];
            // drawTwoTextures takes images only, so the constants have to be bound to slot 0
            // before the draw.
            d3d.context->setConstantBuffer(ShaderStage::Pixel, 0, constants(&c, 16));
            shader.drawTwoTextures(*target, *holed, *frame);
            expectImage(*target, [&](int x, int y) {
                // Only the source is shifted; the frame is read at the target position. With
                // offset 1 the last column reads past the source, gets alpha 0 and is discarded.
                int sx = x + offsetCase;
                Color s = sx < W ? texel(sx, y, 0) : Color{0, 0, 0, 0};
                // The hole belongs to the source, so it is tested by the shifted position. With
                // offset 1 it falls outside the target and no pixel hits it.
                if (sx == 0 && y == 0)
                    s[3] = 0;
                if (s[3] < 0.001f)
                    return Color{0.5f, 0.5f, 0.5f, 0.5f};
                return composite(blend, s, 0.75f, texel(x, y, 2));
            }, offsetCase ? "blend mode with offset" : "blend mode", 4e-3f);
        }
    }
}

// Reference for the compute shaders: c is the new pixel and d the one already stored, both with
// colour multiplied by alpha. A negative mode and an unknown one such as 7 simply replace d by c.
Color pixelBlend(int blend, Color c, Color d)
{
    if (blend < 0)
        return c;
    switch (blend) {
    case 0: return {d[0] * (1 - c[3]) + c[0], d[1] * (1 - c[3]) + c[1], d[2] * (1 - c[3]) + c[2], d[3] * (1 - c[3]) + c[3]};
    // Modes 1 and 2 add or subtract the full colours and do not clamp, while alpha is combined as
    // in mode 0.
    case 1: return {d[0] + c[0], d[1] + c[1], d[2] + c[2], c[3] + d[3] * (1 - c[3])};
    case 2: return {d[0] - c[0], d[1] - c[1], d[2] - c[2], c[3] + d[3] * (1 - c[3])};
    case 3: {
        Color m{c[0] * d[0], c[1] * d[1], c[2] * d[2], c[3]};
        // Mode 3 multiplies the colours and then lays the product over d as mode 0 does, keeping
        // the alpha of c.
        return pixelBlend(0, m, d);
    }
    default: return c;
    }
}

TEST_F(BuiltinShaders, ComputePixelOperations)
{
    for (int blend : {-1, 0, 1, 2, 3, 7}) {
        auto dst = GpuTest::image(W, H, texels(W, H, 0));
        auto src = GpuTest::image(W, H, texels(W, H, 3));
        // The pad member brings the struct to the 32 bytes passed to constants(), which copies
        // that many from it.
        struct {
            float color[4];
            int32_t pos[2];
            int32_t blend;
            int32_t pad;
        } draw = {{0.2f, 0.3f, 0.1f, 0.5f}, {2, 1}, blend, 0};
        d3d.context->setConstantBuffer(ShaderStage::Compute, 0, constants(&draw, 32));
        // This binding stays for all three dispatches, so their results gather in the same image.
        d3d.setComputeUnorderedAccessView(0, *dst);
        // One group changes one pixel: here (2, 1) gets the constant colour.
        list.computeShaders[0].dispatch(1, 1, 1);
        struct {
            int32_t dstPos[2];
            int32_t srcPos[2];
            int32_t blend;
        } copy = {{0, 0}, {3, 2}, blend};
        // This pass reads and writes the same image. It takes (3, 2), which no dispatch changes,
        // so the expected value can be computed from the untouched texel.
        d3d.context->setConstantBuffer(ShaderStage::Compute, 0, constants(&copy, 20));
        list.computeShaders[1].dispatch(1, 1, 1);
        copy = {{1, 2}, {0, 1}, blend};
        d3d.context->setConstantBuffer(ShaderStage::Compute, 0, constants(&copy, 20));
        // The third shader reads its source from slot 1. The source image has seed 3, so a read
        // from the wrong image gives a different value.
        d3d.setComputeUnorderedAccessView(1, *src);
        list.computeShaders[2].dispatch(1, 1, 1);
        // Release both images before dst is read back.
        d3d.context->csSetUnorderedAccessView(0, nullptr);
        d3d.context->csSetUnorderedAccessView(1, nullptr);
        expectImage(*dst, [&](int x, int y) {
            if (x == 2 && y == 1)
                return pixelBlend(blend, {0.2f, 0.3f, 0.1f, 0.5f}, texel(2, 1));
            if (x == 0 && y == 0)
                return pixelBlend(blend, texel(3, 2), texel(0, 0));
            if (x == 1 && y == 2)
                return pixelBlend(blend, texel(0, 1, 3), texel(1, 2));
            // Pixels not named above must be unchanged, which also shows that no dispatch wrote
            // more than its single pixel.
            return texel(x, y);
        }, "compute pixel operation");
    }
}

TEST_F(BuiltinShaders, ObjectShadersAreDrawnWithTheirOwnGeometryOnly)
{
    // Shader 4 (the resolve) reads SV_Position only and so has the full-screen
    // pass; the others take their owners' geometry.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i == 4, bool(list.objectPixelShaders[i].draw)) << "object pixel shader " << i;
    auto target = Media::ResourceBuffer::createWithFormat(W, H, 10);
    // Without a draw function of its own the shader must throw instead of drawing with whatever
    // geometry is bound.
    EXPECT_THROW(list.objectPixelShaders[0].drawWithConstants(*target, list.objectConstantBuffer), std::exception);
    // The call may have bound the target before it threw, so it is released by hand.
    d3d.context->omSetRenderTargets(0, nullptr);
    for (int i = 0; i < int(::Shader::MainPixelShaderCount); ++i)
        EXPECT_TRUE(list.pixelShaders[i].draw) << "main pixel shader " << i;
}

TEST_F(BuiltinShaders, TransparencyResolveShowsTheLayerInFrontOfTheOpaqueDepth)
{
    auto depth = Media::ResourceBuffer::createWithFormat(2, 1, 41);
    auto layer = GpuTest::image(2, 1, {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.5f, 0.4f, 0.8f});
    auto layerDepth = Media::ResourceBuffer::createWithFormat(2, 1, 41);
    // The larger depth is the nearer one here: the layer at 0.7 shows in front of 0.5, while the
    // layer at 0.3 lies behind and is dropped.
    float depths[2] = {0.5f, 0.5f}, layerDepths[2] = {0.7f, 0.3f};
    // The 8 is the length of a row in bytes: two pixels of one 4-byte float.
    d3d.context->updateSubresource(depth->texture, nullptr, depths, 8);
    d3d.context->updateSubresource(layerDepth->texture, nullptr, layerDepths, 8);
    depth->createUnorderedAccessView();
    layer->createUnorderedAccessView();
    layerDepth->createUnorderedAccessView();
    Media::RenderBuffer frame;
    frame.createTexture2D(2, 1);
    const float clear[4] = {0, 0, 0, 0};
    frame.createRenderTargetView();
    // Cleared to 0, so the discarded pixel can be recognised by an alpha of exactly 0.
    d3d.context->clearRenderTargetView(frame.renderTargetView, clear);
    // The order gives the slots the shader reads: opaque depth, layer colour, layer depth.
    std::shared_ptr<View> views[3] = {depth->unorderedAccessView, layer->unorderedAccessView,
                                      layerDepth->unorderedAccessView};
    // Frame and views are bound in one call, because the resolve reads the views while it draws
    // into the frame.
    d3d.setRenderTargetAndUnorderedAccessViews(frame, 3, views);
    auto& resolve = list.objectPixelShaders[4];
    resolve.draw(resolve, nullptr, nullptr);
    d3d.context->omSetRenderTargets(0, nullptr);
    auto image = frame.readImageBuffer();
    // A pixel takes 8 bytes, four half floats of 2 bytes each, so channel 3 of pixel 1 starts at
    // byte 14.
    auto at = [&](int x, int c) { return GpuTest::halfToFloat(image->row(0) + x * 8 + c * 2); };
    // The layer colour arrives unchanged and is not multiplied by its alpha of 0.5 again.
    EXPECT_NEAR(0.2f, at(0, 0), 1e-3);
    EXPECT_NEAR(0.5f, at(0, 3), 1e-3);
    EXPECT_EQ(0.0f, at(1, 3)); // behind the opaque depth: discarded
}

} // namespace
