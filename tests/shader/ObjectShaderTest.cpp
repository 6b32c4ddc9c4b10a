// The object shader set drawn with its own geometry.
#include "media/GpuServices.h"

#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "media/VertexBufferCommon.h"
#include "shader/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <array>

using namespace Platform::Gpu;

namespace {

// Draws into small targets with shaders from the shared object set and compares the pixels read
// back with values worked out by hand. The fixture's helpers work on one device context:
// setObjectConstants fills and binds two constant buffers, and drawQuad sets the shaders and
// states and draws. A drawing test binds its target and textures first, then draws, unbinds the
// outputs and reads the result. The lighting test sets up its own draw because its vertices are
// wider, and the layout test draws nothing and checks reflected offsets.
class ObjectShaders : public ::testing::Test {
protected:
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
    ::Shader::ShaderList& list = *services.shaders;

    // Floats 0 to 15 hold the first matrix, 16 alpha, 17 the blend mode and 20 to 35 the second
    // matrix. Floats 18 and 19 stay zero so that the second matrix starts on a 16-byte boundary,
    // at byte 80.
    void setObjectConstants(float alpha, int32_t blend)
    {
        float data[40] = {};
        for (int i = 0; i < 4; ++i) {
            data[i * 5] = 1;       // projection: identity
            data[20 + i * 5] = 1;  // normalWorld: identity
        }
        data[16] = alpha;
        // The mode is copied as integer bits; assigning 1 to the float would store 0x3f800000
        // instead.
        std::memcpy(&data[17], &blend, 4);
        d3d.context->updateSubresource(list.objectConstantBuffer, data);
        float light[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        d3d.context->updateSubresource(list.lightProjectionBuffer, light);
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
            d3d.context->setConstantBuffer(stage, 0, list.objectConstantBuffer);
            d3d.context->setConstantBuffer(stage, 1, list.lightProjectionBuffer);
        }
    }

    // A full-target quad of 28-byte vertices: position, then four floats.
    void drawQuad(Media::VertexShader& vertex, Media::PixelShader& pixel, float z, std::array<float, 4> tail,
                  size_t blendState)
    {
        float v[28];
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            v[i * 7] = corners[i][0];
            v[i * 7 + 1] = corners[i][1];
            v[i * 7 + 2] = z;
            std::copy(tail.begin(), tail.end(), v + i * 7 + 3);
        }
        Media::VertexBufferCommon quad;
        quad.topology = 5;
        quad.create(v, 4, 28);
        // The callers have already bound target, constants and textures, so the tests depend on
        // this call leaving those in place.
        d3d.clearBoundState();
        d3d.context->rsSetState((*services.rasterizers)[0].createResource());
        d3d.context->omSetBlendState((*services.blends)[blendState].createResource(), nullptr, 0xffffffff);
        d3d.context->vsSetShader(vertex.shader);
        d3d.context->iaSetInputLayout(vertex.inputLayout);
        d3d.context->psSetShader(pixel.shader);
        d3d.drawVertexBuffer(quad);
        d3d.clearBoundState();
    }
};

TEST_F(ObjectShaders, ColouredPolygonCompositesByBlendMode)
{
    auto frame = GpuTest::image(2, 2, std::vector<float>(16, 0.5f));
    frame->createShaderResourceView();
    for (int blend : {0, 1}) {
        auto target = Media::ResourceBuffer::createWithFormat(2, 2, 10);
        setObjectConstants(0.5f, blend);
        d3d.setRenderTargetResource(*target);
        d3d.context->setShaderResource(ShaderStage::Pixel, 1, frame->shaderResourceView);
        // The expected values hold no share of the target's old content, so blend state 4 has to
        // store the shader output unchanged.
        drawQuad(list.objectVertexShaders[3], list.objectPixelShaders[5], 0.5f, {0.8f, 0.4f, 0.2f, 0.5f}, 4);
        d3d.context->setShaderResource(ShaderStage::Pixel, 1, nullptr);
        d3d.context->omSetRenderTargets(0, nullptr);
        // The vertex colour is premultiplied and scaled by alpha: (0.2, 0.1, 0.05, 0.25).
        float s[4] = {0.2f, 0.1f, 0.05f, 0.25f};
        auto got = GpuTest::pixels(*target);
        for (int c = 0; c < 3; ++c) {
            // Mode 0 gives the source alone, red 0.2; mode 1 adds the 0.5 frame scaled by source
            // alpha, red 0.5 * 0.25 + 0.2 = 0.325.
            float expected = blend == 0 ? s[c] : 0.5f * s[3] + s[c];
            EXPECT_NEAR(expected, got[c], 2e-3) << "blend " << blend << " channel " << c;
        }
        EXPECT_NEAR(0.25f, got[3], 2e-3);
    }
}

TEST_F(ObjectShaders, ShadowDepthKeepsTheNearestOpaqueFragment)
{
    auto shadow = Media::ResourceBuffer::createWithFormat(2, 2, 16);
    shadow->createUnorderedAccessView();
    const float one[4] = {1, 1, 1, 1};
    // Starting from 1, the far end of the depth range, lets the first nearer fragment replace it.
    d3d.context->clearUnorderedAccessViewFloat(shadow->unorderedAccessView, one);
    auto target = Media::ResourceBuffer::createWithFormat(2, 2, 10);
    target->createRenderTargetView();
    setObjectConstants(1.0f, 0);
    std::shared_ptr<View> uav[1] = {shadow->unorderedAccessView};
    d3d.context->omSetRenderTargetsAndUnorderedAccessViews(1, &target->renderTargetView, 0, 1, uav);
    d3d.context->rsSetViewport({0, 0, 2, 2, 0, 1});
    // The farther quad comes after the nearer one, so merely storing the last depth would leave
    // 0.5. The third quad is the nearest but has alpha 0.4; were it not dropped, the result would
    // be 0.1.
    drawQuad(list.objectVertexShaders[8], list.objectPixelShaders[9], 0.25f, {0, 0, 0, 1}, 4);
    drawQuad(list.objectVertexShaders[8], list.objectPixelShaders[9], 0.5f, {0, 0, 0, 1}, 4);   // behind
    drawQuad(list.objectVertexShaders[8], list.objectPixelShaders[9], 0.1f, {0, 0, 0, 0.4f}, 4); // too clear
    d3d.context->omSetRenderTargets(0, nullptr);
    auto got = GpuTest::pixels(*shadow);
    EXPECT_NEAR(0.25f, got[0], 1e-6);
    // The second channel holds the square of the depth in the first.
    EXPECT_NEAR(0.0625f, got[1], 1e-6);
}

TEST_F(ObjectShaders, LightingWithoutLightsGivesTheAmbientOnSurfaces)
{
    // The left texel has a normal along z; the right one has a zero normal and -1 in its fourth
    // channel, which has to count as no surface.
    auto normals = GpuTest::image(2, 1, {0, 0, 1, 0.5f, 0, 0, 0, -1});
    auto depth = Media::ResourceBuffer::createWithFormat(2, 1, 41);
    normals->createShaderResourceView();
    depth->createShaderResourceView();
    std::vector<uint8_t> constants(912, 0);
    float ambient[3] = {0.1f, 0.2f, 0.3f};
    // The bytes before 900 stay zero, which leaves the lights out; the ambient colour fills the
    // buffer exactly to 912.
    std::memcpy(constants.data() + 900, ambient, 12);
    std::shared_ptr<Buffer> buffer;
    Media::ConstantBufferCommon::create(buffer, constants.data(), 912);
    auto target = Media::ResourceBuffer::createWithFormat(2, 1, 10);
    // The marker shows which pixels were written: the left one must lose it, alpha included, and
    // the right one must keep it.
    const float marker[4] = {0.9f, 0.9f, 0.9f, 0.9f};
    target->clear(marker);
    d3d.setRenderTargetResource(*target);
    d3d.context->setConstantBuffer(ShaderStage::Pixel, 0, buffer);
    d3d.context->setShaderResource(ShaderStage::Pixel, 0, normals->shaderResourceView);
    d3d.context->setShaderResource(ShaderStage::Pixel, 1, depth->shaderResourceView);
    d3d.context->setSampler(ShaderStage::Pixel, 0, (*services.samplers)[7].createResource());
    Media::VertexBufferCommon quad;
    float v[40] = {};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i * 10] = corners[i][0];
        v[i * 10 + 1] = corners[i][1];
        v[i * 10 + 5] = 1; // the view vector
    }
    quad.create(v, 4, 40);
    d3d.clearBoundState();
    d3d.context->rsSetState((*services.rasterizers)[0].createResource());
    d3d.context->omSetBlendState((*services.blends)[4].createResource(), nullptr, 0xffffffff);
    d3d.context->vsSetShader(list.objectVertexShaders[6].shader);
    d3d.context->iaSetInputLayout(list.objectVertexShaders[6].inputLayout);
    d3d.context->psSetShader(list.objectPixelShaders[3].shader);
    d3d.drawVertexBuffer(quad);
    d3d.clearBoundState();
    d3d.context->setShaderResource(ShaderStage::Pixel, 0, nullptr);
    d3d.context->setShaderResource(ShaderStage::Pixel, 1, nullptr);
    d3d.context->omSetRenderTargets(0, nullptr);
    auto got = GpuTest::pixels(*target);
    EXPECT_NEAR(0.1f, got[0], 1e-3);
    EXPECT_NEAR(0.3f, got[2], 1e-3);
    EXPECT_NEAR(0.0f, got[3], 1e-3);
    EXPECT_NEAR(0.9f, got[4], 1e-3); // no surface: discarded
}

// glslang strides the record array by 64 bytes where Direct3D packs 48: the
// reflection reports Direct3D's offsets and the layer moves the bytes.
TEST_F(ObjectShaders, LightingConstantsKeepTheirDirect3DLayout)
{
    const auto& blob = *::Shader::findBuiltinShader("ps_object_lighting");
    auto reflection = Media::ShaderCompile::getShaderReflection(blob.words, blob.count * 4);
    const auto* cb = reflection->findConstantBuffer("Constant");
    ASSERT_NE(nullptr, cb);
    EXPECT_EQ(912u, cb->size);
    EXPECT_FALSE(cb->repack.empty());
    ASSERT_EQ(4u, cb->variables.size());
    // From 512 to 896 there are 384 bytes, eight records of 48; at a stride of 64 the same eight
    // would run to 1024.
    EXPECT_EQ(512u, cb->variables[1].startOffset);
    EXPECT_EQ(896u, cb->variables[2].startOffset);
    EXPECT_EQ(900u, cb->variables[3].startOffset);
}

} // namespace
