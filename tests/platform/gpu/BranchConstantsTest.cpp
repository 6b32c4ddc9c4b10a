/*
 * Checks which constant buffers a compiled shader branches on, and that a shader with such a
 * branch still sees the value set for each draw. The fixture compiles HLSL to SPIR-V words and
 * asks Spirv::Module for the bindings, or draws with a shader and reads the first texel back. The
 * last test stands apart from the fixture: it makes a software device with a memory limit and
 * records work on more images than that limit holds at once.
 */
#include "GpuFixture.h"

#include "platform/gpu/Spirv.h"


#include <cstring>

namespace {

using namespace Platform::Gpu;

class BranchConstants : public GpuTest::GpuFixture {
protected:
    static std::vector<uint32_t> bindingsOf(const std::string& source)
    {
        // The last argument turns warnings into errors, so a source here has to compile without
        // any. A failure is reported with the compiler's messages, but the function still goes on
        // to read the words.
        auto result = compileHlsl("test.hlsl", source.c_str(), source.size(), "main", "ps_5_0", true);
        EXPECT_TRUE(result.succeeded) << result.messages;
        return Spirv::Module(result.words).branchConstantBindings();
    }

    // Draws `shader` once into a 4 x 1 target with the count as its first
    // constant; returns the first texel's red.
    float drawWithCount(const std::shared_ptr<Shader>& shader, int32_t count)
    {
        // The first draw makes the target, its view and the buffer, and later draws reuse them.
        // Every count therefore goes through the same buffer, where a stale value would show as
        // the count of an earlier draw.
        if (!target_) {
            target_ = texture(4, 1, Format::R32G32B32A32_FLOAT);
            rtv_ = view(target_, ViewKind::RenderTarget);
            EXPECT_EQ(Ok, device()->createBuffer({16, Bind::ConstantBuffer}, nullptr, &constants_));
        }
        // These 16 bytes fill the whole buffer. In chosenWork the second integer is `mode`, so it
        // stays 0 and the first of the two loops runs in each draw.
        const int32_t values[4] = {count, 0, 0, 0};
        context().updateSubresource(constants_, values);
        context().omSetRenderTargets(1, &rtv_);
        context().setConstantBuffer(ShaderStage::Pixel, 0, constants_);
        fullScreen(shader, 4, 1);
        const auto rows = readBack(target_);
        float red = 0;
        // Red is the first 32-bit float of a texel in this format, so small counts come back
        // exactly and can be compared without a tolerance.
        std::memcpy(&red, rows.data(), sizeof red);
        return red;
    }

    std::shared_ptr<Texture> target_;
    std::shared_ptr<View> rtv_;
    std::shared_ptr<Buffer> constants_;
};

// Two ways of working chosen by `mode`, with enough work in each that a
// software device would compile the shader for the chosen one each time
// the constants are bound; the count (drawn as red) moves every draw.
const char* const chosenWork = R"(
    cbuffer c : register(b0) { int count; int mode; int2 unused; };
    float4 main(float4 p : SV_Position) : SV_Target {
        float4 sum = float4(0, 0, 0, 0);
        if (mode == 0) {
            for (int i = 0; i < 12; ++i) {
                float x = p.x * 0.001 + float(i);
                sum += float4(sin(x), cos(x), sin(x * 2.0) * cos(x * 3.0), frac(x * 0.37));
                sum.xy += float2(sqrt(abs(sum.z) + 1.0), log2(abs(sum.w) + 2.0));
            }
        } else {
            for (int i = 0; i < 12; ++i) {
                float y = p.y * 0.002 + float(i);
                sum += float4(cos(y), sin(y), cos(y * 5.0) * sin(y * 7.0), frac(y * 0.71));
                sum.zw += float2(exp2(-abs(sum.x)), sqrt(abs(sum.y) + 3.0));
            }
        }
        return float4(float(count), frac(sum.yzw));
    })";

TEST_F(BranchConstants, TheConstantBuffersThatDecideBranchesAreFound)
{
    struct Case {
        const char* what;
        const char* source;
        std::vector<uint32_t> expected;
    };
    // A binding is expected only where its value steers a condition. In the fixed loop `count`
    // merely scales a colour, so the list is empty. In the row with a function, `reach` at b1
    // becomes the number of steps while `tint` at b0 is only summed, which leaves {1}.
    const std::vector<Case> cases = {
        {"a loop ended by a member",
         R"(cbuffer c : register(b0) { float4 colour; int count; float scale; };
            float4 main() : SV_Target {
                float4 sum = colour;
                for (int i = 0; i < count; ++i) sum += colour * scale;
                return sum; })",
         {0}},
        {"a loop of a fixed count",
         R"(cbuffer c : register(b0) { float4 colour; int count; };
            float4 main() : SV_Target {
                float4 sum = colour;
                for (int i = 0; i < 8; ++i) sum += colour * float(count);
                return sum; })",
         {}},
        {"a count passed through a local and a function argument",
         R"(cbuffer a : register(b0) { float4 tint; };
            cbuffer c : register(b1) { float2 offset; float reach; };
            float4 walk(int steps) {
                float4 sum = tint;
                for (int i = 0; i < steps; ++i) sum += float4(offset, 0, 1);
                return sum;
            }
            float4 main() : SV_Target { int n = int(reach * 2.0); return walk(n); })",
         {1}},
        {"a shape chosen by a member",
         R"(cbuffer c : register(b2) { int shape; float4 colour; };
            float4 main(float4 p : SV_Position) : SV_Target {
                float4 result = colour;
                if (shape == 1) result *= sin(p.x); else if (shape == 2) result *= cos(p.y);
                return result; })",
         {2}},
        {"a branch on the position only",
         R"(cbuffer c : register(b0) { float4 colour; };
            float4 main(float4 p : SV_Position) : SV_Target {
                float4 result = colour;
                if (p.x > 4.0) result *= 0.5;
                return result; })",
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, bindingsOf(c.source)) << c.what;
}

TEST_F(BranchConstants, ConstantsThatDecideBranchesStillReachTheShader)
{
    auto shader = compile(chosenWork, "ps_5_0");
    ASSERT_TRUE(shader);
    // Bound as a storage buffer: the values of every draw, in draw order.
    for (int32_t count = 1; count <= 20; ++count)
        ASSERT_EQ(float(count), drawWithCount(shader, count)) << "count " << count;
}

TEST(FreedMemory, ImagesFreedWhileRecordingComeBackBeforeTheDeviceIsFull)
{
    DeviceOptions options;
    options.preferred = "software";
    // At 1024 x 1024 texels of 8 bytes an image takes 8 MiB, so 48 MiB holds six of them at the
    // very most, against the twenty made below.
    options.memoryLimit = 48 << 20;
    std::shared_ptr<Device> device;
    ASSERT_EQ(Ok, Device::create(options, &device));
    Context& context = device->immediateContext();
    Texture2DDesc desc;
    desc.width = 1024;
    desc.height = 1024;
    desc.format = Format::R16G16B16A16_FLOAT; // 8 MiB
    desc.bindFlags = Bind::ShaderResource | Bind::RenderTarget;
    // An object's filters: each makes an image, draws into it and lets it
    // go, 160 MiB in all within one frame.
    for (int image = 0; image < 20; ++image) {
        std::shared_ptr<Texture> texture;
        ASSERT_EQ(Ok, device->createTexture2D(desc, nullptr, &texture)) << "image " << image;
        std::shared_ptr<View> rtv;
        ASSERT_EQ(Ok, device->createRenderTargetView(texture, &rtv));
        const float colour[4] = {0.5f, 0.5f, 0.5f, 1};
        // The clear ties the image to recorded work, and both handles go at the end of this pass.
        // Memory has to come back while later images are being created, since finish is called
        // only after the loop; otherwise the seventh image at the latest would find no room.
        context.clearRenderTargetView(rtv, colour);
    }
    context.finish();
}

} // namespace
