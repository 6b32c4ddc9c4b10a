/*
 * Runs the Direct3D service and its run-time shaders on a real device and reads the resulting
 * pixels back. Most tests share a fixture that takes the running service; the start-up failure
 * test builds its own. The shader tests go from HLSL source through compilation and constant
 * upload to a draw or dispatch, with inputs chosen so that the expected values can be worked out
 * by hand. The service also remembers what is bound, and the last test follows that memory across
 * passes.
 */
#include "GpuServices.h"

#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "platform/gpu/Device.h"

#include <gtest/gtest.h>

namespace {

class Direct3D : public ::testing::Test {
protected:
    // Members are initialised in this order, so GpuServices::get() runs before the Direct3DService
    // lookup below.
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
};

TEST_F(Direct3D, StartsOnTheAskedDeviceWithTheDefaults)
{
    EXPECT_TRUE(d3d.device->software());
    EXPECT_EQ(10u, d3d.pixelFormat);
    EXPECT_EQ(65u, d3d.maskFormat);
    EXPECT_EQ(1u, d3d.sampleDesc.count);
    EXPECT_EQ(0u, d3d.sampleDesc.quality);
    EXPECT_GT(d3d.shadowBufferSize, 0);
    EXPECT_EQ(8, d3d.multiSampleCount);
    EXPECT_EQ(16, d3d.maxAnisotropy);
}

TEST(Direct3DStart, ADeviceThatCannotBeMadeStopsWithTheCreateError)
{
    // The environment's choice would win over the settings.
    std::string asked = std::getenv("PLOMER2_GPU_DEVICE") ? std::getenv("PLOMER2_GPU_DEVICE") : "";
    // The earlier value was copied into a string first, since changing the environment can
    // invalidate the pointer from getenv.
    unsetenv("PLOMER2_GPU_DEVICE");
    // The destructor puts the variable back on every way out of the test, including the early
    // return that FAIL makes.
    struct Restore {
        std::string value;
        ~Restore()
        {
            if (!value.empty())
                setenv("PLOMER2_GPU_DEVICE", value.c_str(), 1);
        }
    } restore{asked};
    Media::Direct3DSettings settings;
    // No device has this name, so the constructor must throw.
    settings.device = "a card this machine does not have";
    try {
        Media::Direct3DService service(settings);
        FAIL();
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("D3D11CreateDevice"), std::string::npos) << text;
        EXPECT_NE(text.find("Media::Direct3DService::Direct3DService"), std::string::npos) << text;
    }
}

TEST_F(Direct3D, RunTimePixelShaderWithReflectedConstants)
{
    Media::PixelShader shader;
    shader.loadFromSource("script.hlsl", R"(
        Texture2D texture0 : register(t0);
        cbuffer constant0 : register(b0) { float gain[2]; float bias; };
        float4 main(float4 position : SV_Position) : SV_Target {
            return texture0.Load(int3(position.xy, 0)) * gain[1] + bias; })",
                          "main");
    ASSERT_TRUE(shader.draw);
    // The same constant block is compiled again on its own to get a blob whose layout can be
    // inspected.
    auto blob = Media::ShaderCompile::compileFromMemory("script.hlsl", R"(
        cbuffer constant0 : register(b0) { float gain[2]; float bias; };
        float4 main(float4 position : SV_Position) : SV_Target { return gain[1] + bias; })",
                                                        "main", "ps_5_0");
    // The blob is counted in 32-bit words, while reflection wants bytes, hence the factor of 4.
    auto reflection = Media::ShaderCompile::getShaderReflection(blob.data(), blob.size() * 4);
    const auto* cb = reflection->findConstantBuffer("constant0");
    ASSERT_NE(nullptr, cb);
    ASSERT_EQ(2u, cb->variables.size());
    EXPECT_EQ("bias", cb->variables[1].name);
    EXPECT_EQ(20u, cb->variables[1].startOffset); // Direct3D packs it after the array's last element

    // The script writes its constants at the Direct3D offsets.
    float data[8] = {0, 0, 0, 0, 2.0f, 0.125f, 0, 0};
    std::shared_ptr<Platform::Gpu::Buffer> buffer;
    Media::ConstantBufferCommon::create(buffer, data, sizeof(data));
    auto source = GpuTest::image(2, 1, {0.25f, 0.5f, 0, 1, 0.125f, 0, 0.5f, 0.5f});
    auto target = Media::ResourceBuffer::createWithFormat(2, 1, 10);
    shader.drawTextureWithConstants(*target, *source, buffer);
    auto got = GpuTest::pixels(*target);
    // 0.25 * 2 + 0.125 = 0.625; the other two values start from 0.5 and give 1.125.
    EXPECT_FLOAT_EQ(0.625f, got[0]);
    EXPECT_FLOAT_EQ(1.125f, got[1]);
    EXPECT_FLOAT_EQ(1.125f, got[6]);
}

TEST_F(Direct3D, RunTimeComputeShader)
{
    Media::ComputeShader shader;
    shader.loadFromSource("script.hlsl", R"(
        RWTexture2D<float4> dst : register(u0);
        cbuffer constant0 : register(b0) { float4 color; };
        [numthreads(2, 2, 1)] void main(uint3 id : SV_DispatchThreadID) { dst[id.xy] = color * (id.x + 1); })",
                          "main");
    auto target = Media::ResourceBuffer::createWithFormat(4, 2, 10);
    float color[4] = {0.25f, 0.125f, 0, 0.5f};
    std::shared_ptr<Platform::Gpu::Buffer> buffer;
    Media::ConstantBufferCommon::create(buffer, color, 16);
    d3d.context->setConstantBuffer(Platform::Gpu::ShaderStage::Compute, 0, buffer);
    d3d.setComputeUnorderedAccessView(0, *target);
    // Two groups of 2 x 2 threads side by side cover the 4 x 2 target exactly.
    shader.dispatch(2, 1, 1);
    // The target is unbound as a compute output before its pixels are read.
    d3d.context->csSetUnorderedAccessView(0, nullptr);
    auto got = GpuTest::pixels(*target);
    EXPECT_FLOAT_EQ(0.25f, got[0]);
    // Red of the pixel at x = 3, y = 0: 0.25 * (3 + 1) = 1.
    EXPECT_FLOAT_EQ(1.0f, got[3 * 4]);
    EXPECT_FLOAT_EQ(0.25f, got[(4 + 1) * 4 + 1]); // x = 1, y = 1: green 0.125 x 2
}

TEST_F(Direct3D, CompileErrorsAndWarningsCarryTheCompilerText)
{
    Media::PixelShader shader;
    try {
        shader.loadFromSource("broken.hlsl", "float4 main() : SV_Target { return missing; }", "main");
        FAIL();
    } catch (const std::exception& e) {
        std::string text = e.what();
        // The text must name the failed call, the undeclared identifier and the place, as script
        // authors have only this to find their mistake.
        EXPECT_NE(text.find("D3DCompile() failed"), std::string::npos) << text;
        EXPECT_NE(text.find("missing"), std::string::npos) << text;
        EXPECT_NE(text.find("Media::ShaderCompile::compileFromMemory"), std::string::npos) << text;
    }
    // A failed compile leaves no shader behind.
    EXPECT_FALSE(shader.shader);
    // Bytes that are not a compiled shader must raise an error in reflection too.
    EXPECT_THROW(Media::ShaderCompile::getShaderReflection("not spir-v", 8), std::exception);
}

TEST_F(Direct3D, RepeatedPassesBindOnlyWhatChanged)
{
    auto& copy = services.shaders->pixelShaders[Shader::Copy];
    auto source = GpuTest::image(2, 2, std::vector<float>(16, 0.5f));
    auto target = Media::ResourceBuffer::createWithFormat(2, 2, 10);
    copy.drawTexture(*target, *source);
    // The service records the address of the shader object itself, so an unchanged address means
    // the same shader is still current.
    EXPECT_EQ(&copy, d3d.currentPixelShader);
    auto blend = d3d.currentBlendState;
    ASSERT_NE(nullptr, blend);
    copy.drawTexture(*target, *source);
    EXPECT_EQ(blend, d3d.currentBlendState);
    // Clearing forgets the remembered bindings, so the next draw has to set everything again
    // instead of skipping what it believes is bound.
    d3d.clearBoundState(); // as when a plug-in was handed the device
    EXPECT_EQ(nullptr, d3d.currentPixelShader);
    copy.drawTexture(*target, *source);
    EXPECT_EQ(&copy, d3d.currentPixelShader);
    EXPECT_FLOAT_EQ(0.5f, GpuTest::pixels(*target)[0]);
}

} // namespace
