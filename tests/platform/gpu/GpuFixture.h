/*
 * Gives GPU tests one software device per process and the helpers to compile HLSL, make textures
 * and views, draw, and read pixels back. A typical test compiles a pixel shader, binds a render
 * target and inputs on the immediate context, calls fullScreen and compares the bytes readBack
 * returns. The fixture resets no context state between tests, so each test binds what its own draw
 * depends on. The quad's shader, layout, buffer and raster state belong to the fixture object and
 * are built at its first draw.
 */
#pragma once

#include "platform/gpu/Compiler.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"

#include "support/EndOfTests.h"
#include "support/HalfFloat.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace GpuTest {

// A software device shared by the tests of one process, with helpers that
// compile HLSL, draw a full-screen triangle strip and read images back.
class GpuFixture : public ::testing::Test {
protected:
    // Creates the device at the first call and hands out the same one afterwards. A failure throws
    // rather than asserts, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    static std::shared_ptr<Platform::Gpu::Device>& device()
    {
        static std::shared_ptr<Platform::Gpu::Device> shared;
        // The hook registered below empties this pointer when the tests end. A later call would
        // find it null and create a new device.
        if (!shared) {
            ::Test::logToStandardErrorWhenAsked();
            Platform::Gpu::DeviceOptions options;
            options.preferred = "software";
            Platform::Gpu::Result result = Platform::Gpu::Device::create(options, &shared);
            if (Platform::Gpu::failed(result))
                throw std::runtime_error(std::string("no device: ") + Platform::Gpu::resultText(result));
            ::Test::atEndOfTests([] { shared.reset(); });
        }
        return shared;
    }

    Platform::Gpu::Context& context() { return device()->immediateContext(); }

    std::shared_ptr<Platform::Gpu::Shader> compile(const std::string& source, const char* profile)
    {
        auto result = Platform::Gpu::compileHlsl("test.hlsl", source.c_str(), source.size(), "main", profile, true);
        EXPECT_TRUE(result.succeeded) << result.messages;
        if (!result.succeeded)
            return nullptr;
        // The first letter of the profile picks the stage: "ps_5_0" gives Pixel, "vs_5_0" Vertex,
        // and any other, such as "cs_5_0", Compute.
        Platform::Gpu::ShaderStage stage = profile[0] == 'p'   ? Platform::Gpu::ShaderStage::Pixel
                                           : profile[0] == 'v' ? Platform::Gpu::ShaderStage::Vertex
                                                               : Platform::Gpu::ShaderStage::Compute;
        std::shared_ptr<Platform::Gpu::Shader> shader;
        // The compiled code is counted in 32-bit words but passed as a size in bytes, hence the
        // factor of 4.
        EXPECT_EQ(Platform::Gpu::Ok,
                  device()->createShader(stage, result.words.data(), result.words.size() * 4, &shader));
        return shader;
    }

    // By default the texture can be sampled, drawn to and written by compute shaders. `pitch` is
    // the byte distance between rows of `data` and matters only when data is given.
    std::shared_ptr<Platform::Gpu::Texture> texture(uint32_t width, uint32_t height, uint32_t format,
                                                    const void* data = nullptr, uint32_t pitch = 0,
                                                    uint32_t bind = Platform::Gpu::Bind::ShaderResource |
                                                                    Platform::Gpu::Bind::RenderTarget |
                                                                    Platform::Gpu::Bind::UnorderedAccess)
    {
        Platform::Gpu::Texture2DDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = format;
        desc.bindFlags = bind;
        Platform::Gpu::SubresourceData init{data, pitch, 0};
        std::shared_ptr<Platform::Gpu::Texture> out;
        EXPECT_EQ(Platform::Gpu::Ok, device()->createTexture2D(desc, data ? &init : nullptr, &out));
        return out;
    }

    std::shared_ptr<Platform::Gpu::View> view(const std::shared_ptr<Platform::Gpu::Texture>& t,
                                              Platform::Gpu::ViewKind kind)
    {
        std::shared_ptr<Platform::Gpu::View> out;
        Platform::Gpu::Result r = kind == Platform::Gpu::ViewKind::ShaderResource
                                      ? device()->createShaderResourceView(t, &out)
                                  : kind == Platform::Gpu::ViewKind::RenderTarget
                                      ? device()->createRenderTargetView(t, &out)
                                      : device()->createUnorderedAccessView(t, &out);
        EXPECT_EQ(Platform::Gpu::Ok, r);
        return out;
    }

    // Rows of a texture as the program sees them, `pitch` set to the mapped pitch.
    std::vector<uint8_t> readBack(const std::shared_ptr<Platform::Gpu::Texture>& source, uint32_t* pitch = nullptr)
    {
        // The staging copy keeps the source's size and format, as a whole-resource copy needs, and
        // drops the bind flags because it is only copied into and mapped.
        Platform::Gpu::Texture2DDesc desc = source->desc();
        desc.usage = Platform::Gpu::Usage::Staging;
        desc.bindFlags = 0;
        std::shared_ptr<Platform::Gpu::Texture> staging;
        EXPECT_EQ(Platform::Gpu::Ok, device()->createTexture2D(desc, nullptr, &staging));
        context().copyResource(staging, source);
        Platform::Gpu::MappedSubresource mapped;
        EXPECT_EQ(Platform::Gpu::Ok, context().map(staging, &mapped));
        // Row padding is kept, so callers must step by the returned pitch and not by the width.
        // Two rows at a pitch of 256 give 512 bytes even if a row holds 12 bytes of pixels.
        std::vector<uint8_t> rows(size_t(mapped.rowPitch) * desc.height);
        // The bytes are copied out before unmap, after which the mapped pointer must not be used.
        std::memcpy(rows.data(), mapped.data, rows.size());
        context().unmap(staging);
        if (pitch)
            *pitch = mapped.rowPitch;
        return rows;
    }

    // A full-screen pass: four vertices as a strip, positions only.
    void fullScreen(const std::shared_ptr<Platform::Gpu::Shader>& pixel, uint32_t width, uint32_t height)
    {
        if (!quadShader_) {
            quadShader_ = compile("float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }",
                                  "vs_5_0");
            Platform::Gpu::InputElementDesc element{"POSITION", 0, Platform::Gpu::Format::R32G32B32_FLOAT};
            ASSERT_EQ(Platform::Gpu::Ok, device()->createInputLayout(&element, 1, *quadShader_, &quadLayout_));
            // Bottom left, bottom right, top left, top right: the strip's two triangles share the
            // middle two corners and cover clip space from -1 to 1.
            const float quad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
            Platform::Gpu::BufferDesc desc{sizeof(quad), Platform::Gpu::Bind::VertexBuffer};
            ASSERT_EQ(Platform::Gpu::Ok, device()->createBuffer(desc, quad, &quad_));
            Platform::Gpu::RasterizerDesc raster;
            // The quad is drawn whichever way its triangles wind.
            raster.cullMode = Platform::Gpu::CullMode::None;
            ASSERT_EQ(Platform::Gpu::Ok, device()->createRasterizerState(raster, &noCull_));
        }
        // Set again at each call, so a test may change this state between draws. Render targets,
        // textures and constants are the caller's to bind first.
        auto& c = context();
        c.vsSetShader(quadShader_);
        c.psSetShader(pixel);
        c.iaSetInputLayout(quadLayout_);
        c.rsSetState(noCull_);
        c.iaSetPrimitiveTopology(Platform::Gpu::Topology::TriangleStrip);
        // The stride of 12 bytes is one position of three floats.
        c.iaSetVertexBuffer(0, quad_, 12, 0);
        c.rsSetViewport({0, 0, float(width), float(height), 0, 1});
        c.draw(4, 0);
    }

    std::shared_ptr<Platform::Gpu::Shader> quadShader_;
    std::shared_ptr<Platform::Gpu::InputLayout> quadLayout_;
    std::shared_ptr<Platform::Gpu::Buffer> quad_;
    std::shared_ptr<Platform::Gpu::RasterizerState> noCull_;
};

using ::Test::halfToFloat;

} // namespace GpuTest
