/*
 * Runs small draws, dispatches and copies on a software device and compares what comes back with
 * values worked out by hand. Most tests follow one path through the fixture: compile a shader,
 * create textures and views, bind them, draw or dispatch, then read the target back. Others check
 * that bad input is refused with the right result code. The last two are plain tests that create a
 * device themselves, because they need options the shared one does not have.
 */
#include "GpuFixture.h"

#include "platform/gpu/Reflection.h"

#include <cmath>

using namespace Platform::Gpu;

namespace {

class Layer : public GpuTest::GpuFixture {};

TEST_F(Layer, SelectsTheSoftwareDeviceWhenAsked)
{
    EXPECT_TRUE(device()->software());
    // llvmpipe is Mesa's software rasterizer, so its name shows which driver was really picked.
    EXPECT_NE(device()->name().find("llvmpipe"), std::string::npos) << device()->name();
    EXPECT_TRUE(device()->supportsTexture2D(Format::R16G16B16A16_FLOAT));
    EXPECT_TRUE(device()->supportsTexture2D(Format::A8_UNORM));
}

// Calls compileHlsl directly, because the fixture's compile would record the expected error as a
// test failure.
TEST_F(Layer, CompileErrorsCarryTheCompilerText)
{
    std::string source = "float4 main() : SV_Target { return undefinedThing; }";
    auto result = compileHlsl("broken.hlsl", source.c_str(), source.size(), "main", "ps_5_0", true);
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.messages.find("undefinedThing"), std::string::npos) << result.messages;
    auto unknown = compileHlsl("x.hlsl", source.c_str(), source.size(), "main", "gs_5_0", true);
    EXPECT_FALSE(unknown.succeeded);
}

TEST_F(Layer, ReflectsConstantsAtDirect3DOffsetsAndRepacksThem)
{
    // "after" follows an array: Direct3D packs it into the array's last
    // register (offset 36), the compiled block puts it at 48.
    auto shader = compile(R"(
        cbuffer constant0 : register(b0) { int2 offset; float alpha; float weights[2]; float after; float4 color; };
        Texture2D texture0 : register(t0);
        float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
            return texture0.Load(int3(int2(p.xy) + offset, 0)) * alpha * weights[1] * after + color + uv.x; })",
                          "ps_5_0");
    ASSERT_TRUE(shader);
    const ShaderReflection& r = shader->reflection();
    // The semantic's trailing digit is split off: TEXCOORD0 is reported as the name "TEXCOORD"
    // with index 0.
    ASSERT_EQ(2u, r.inputs.size());
    EXPECT_EQ("SV_Position", r.inputs[0].semanticName);
    EXPECT_EQ("TEXCOORD", r.inputs[1].semanticName);
    EXPECT_EQ(0u, r.inputs[1].semanticIndex);
    EXPECT_EQ(ComponentType::Float32, r.inputs[1].componentType);
    // One bit per component: 3 is x and y, the two a float2 uses.
    EXPECT_EQ(3u, r.inputs[1].mask);
    const ConstantBufferInfo* cb = r.findConstantBuffer("constant0");
    ASSERT_NE(nullptr, cb);
    EXPECT_EQ(0u, cb->bindPoint);
    ASSERT_EQ(5u, cb->variables.size());
    // Registers are 16 bytes. "offset" takes bytes 0 to 7 and "alpha" 8 to 11. The array starts a
    // new register at 16 and its second element sits at 32 to 35, so "after" follows at 36. The 8
    // bytes then left cannot hold "color", which moves to 48 and ends the buffer at 64.
    struct Expected {
        const char* name;
        uint32_t offset;
    } expected[] = {{"offset", 0}, {"alpha", 8}, {"weights", 16}, {"after", 36}, {"color", 48}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i].name, cb->variables[i].name);
        EXPECT_EQ(expected[i].offset, cb->variables[i].startOffset) << expected[i].name;
    }
    EXPECT_EQ(2u, cb->variables[2].elements);
    EXPECT_EQ(64u, cb->size);
    EXPECT_FALSE(cb->repack.empty());

    // Sixteen floats are the 64 bytes of the Direct3D layout. Index 9 is byte 36, and index 12 is
    // byte 48, the start of "color".
    float d3d[16] = {};
    d3d[9] = 7.0f; // "after" at byte 36
    d3d[12] = 1.0f;
    // The destination is sized by the compiled layout, which need not be as large as the Direct3D
    // one.
    std::vector<uint8_t> compiled(cb->spirvSize);
    repackConstants(*cb, d3d, sizeof(d3d), compiled.data());
    float after;
    // The value is looked up at the offset reflection reports, so the test follows the compiled
    // layout.
    std::memcpy(&after, compiled.data() + cb->variables[3].spirvOffset, 4);
    EXPECT_EQ(7.0f, after);

    // Counts resources by the number of their type, so those numbers must stay below 4. The shader
    // uses Load and declares no sampler.
    int kinds[4] = {};
    for (const auto& b : r.resources)
        ++kinds[int(b.type)];
    EXPECT_EQ(1, kinds[int(ResourceType::ConstantBuffer)]);
    EXPECT_EQ(1, kinds[int(ResourceType::Texture)]);
}

TEST_F(Layer, RunTimePixelShaderDrawsWithItsConstants)
{
    auto shader = compile(R"(
        cbuffer constant0 : register(b0) { float weights[2]; float after; };
        float4 main(float4 p : SV_Position) : SV_Target { return float4(weights[0], weights[1], after, p.x / 8); })",
                          "ps_5_0");
    ASSERT_TRUE(shader);
    auto target = texture(8, 4, Format::R32G32B32A32_FLOAT);
    auto rtv = view(target, ViewKind::RenderTarget);
    const ConstantBufferInfo* cb = shader->reflection().findConstantBuffer("constant0");
    ASSERT_NE(nullptr, cb);
    // Buffer bytes that no variable covers stay zero.
    std::vector<uint8_t> data(cb->size, 0);
    float values[3] = {0.25f, 0.5f, 0.75f};
    // Places the three values by reflected offsets: the first at weights[0], the second 16 bytes
    // further on at weights[1], since array elements each start a register, and the third at
    // "after", the buffer's second variable.
    for (int i = 0; i < 3; ++i)
        std::memcpy(data.data() + cb->variables[i == 0 ? 0 : i == 1 ? 0 : 1].startOffset + (i == 1 ? 16 : 0),
                    &values[i], 4);
    std::shared_ptr<Buffer> constants;
    ASSERT_EQ(Ok, device()->createBuffer({cb->size, Bind::ConstantBuffer}, data.data(), &constants));
    context().omSetRenderTargets(1, &rtv);
    context().setConstantBuffer(ShaderStage::Pixel, 0, constants);
    fullScreen(shader, 8, 4);
    uint32_t pitch = 0;
    auto rows = readBack(target, &pitch);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // A pixel is four floats, 16 bytes, and rows are a mapped pitch apart.
            const float* p = reinterpret_cast<const float*>(rows.data() + y * pitch + x * 16);
            EXPECT_FLOAT_EQ(0.25f, p[0]);
            EXPECT_FLOAT_EQ(0.5f, p[1]);
            EXPECT_FLOAT_EQ(0.75f, p[2]);
            // SV_Position is the pixel's centre: column 3 gives 3.5 / 8 = 0.4375.
            EXPECT_FLOAT_EQ((x + 0.5f) / 8, p[3]);
        }
    }
}

// Two draws share one constant buffer that is rewritten between them, and nothing is read back
// until both are issued. The first target must stay red, so the second update must not reach the
// earlier draw.
TEST_F(Layer, ConstantUpdatesApplyInDrawOrder)
{
    auto shader = compile("cbuffer c : register(b0) { float4 color; }; float4 main() : SV_Target { return color; }",
                          "ps_5_0");
    auto first = texture(4, 4, Format::R32G32B32A32_FLOAT);
    auto second = texture(4, 4, Format::R32G32B32A32_FLOAT);
    auto rtv1 = view(first, ViewKind::RenderTarget);
    auto rtv2 = view(second, ViewKind::RenderTarget);
    std::shared_ptr<Buffer> constants;
    ASSERT_EQ(Ok, device()->createBuffer({16, Bind::ConstantBuffer}, nullptr, &constants));
    float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // Bound once: both updates go to the buffer already bound, without binding it again.
    context().setConstantBuffer(ShaderStage::Pixel, 0, constants);
    context().updateSubresource(constants, red);
    context().omSetRenderTargets(1, &rtv1);
    fullScreen(shader, 4, 4);
    context().updateSubresource(constants, green);
    context().omSetRenderTargets(1, &rtv2);
    fullScreen(shader, 4, 4);
    auto a = readBack(first);
    auto b = readBack(second);
    EXPECT_EQ(1.0f, reinterpret_cast<const float*>(a.data())[0]);
    EXPECT_EQ(0.0f, reinterpret_cast<const float*>(a.data())[1]);
    EXPECT_EQ(0.0f, reinterpret_cast<const float*>(b.data())[0]);
    EXPECT_EQ(1.0f, reinterpret_cast<const float*>(b.data())[1]);
}

TEST_F(Layer, PassesThatShareAnImageSeeEachOthersResults)
{
    // a -> b -> a -> b, each pass adding one: the barriers between passes
    // make every pass read the previous result.
    auto add = compile(R"(Texture2D t : register(t0);
        float4 main(float4 p : SV_Position) : SV_Target { return t.Load(int3(p.xy, 0)) + 1; })",
                       "ps_5_0");
    auto a = texture(4, 4, Format::R32G32B32A32_FLOAT);
    auto b = texture(4, 4, Format::R32G32B32A32_FLOAT);
    std::shared_ptr<View> rtv[2] = {view(a, ViewKind::RenderTarget), view(b, ViewKind::RenderTarget)};
    std::shared_ptr<View> srv[2] = {view(a, ViewKind::ShaderResource), view(b, ViewKind::ShaderResource)};
    float zero[4] = {};
    // Only the first source needs clearing, since the opening pass covers all of the other image
    // before it is read.
    context().clearRenderTargetView(rtv[0], zero);
    // Even passes draw a into b, odd ones b into a. The values written run b = 1, a = 2, b = 3, a
    // = 4, b = 5, so the fifth result is in b.
    for (int i = 0; i < 5; ++i) {
        int from = i % 2, to = 1 - from;
        context().omSetRenderTargets(1, &rtv[to]);
        context().setShaderResource(ShaderStage::Pixel, 0, srv[from]);
        fullScreen(add, 4, 4);
        // The next pass draws into the image just read. Unbinding it here keeps it from being
        // input and target at once.
        context().setShaderResource(ShaderStage::Pixel, 0, nullptr);
    }
    auto rows = readBack(b);
    EXPECT_EQ(5.0f, reinterpret_cast<const float*>(rows.data())[0]);
}

TEST_F(Layer, ComputeShaderWritesThroughItsUnorderedAccessView)
{
    auto shader = compile(R"(
        cbuffer constant0 : register(b0) { float4 color; int2 pos; };
        RWTexture2D<float4> dst : register(u0);
        [numthreads(1, 1, 1)] void main(uint3 id : SV_DispatchThreadID) {
            dst[pos + int2(id.xy)] = dst[pos + int2(id.xy)] + color; })",
                          "cs_5_0");
    ASSERT_TRUE(shader);
    // The shader reads the view as well as writing it, so each format is tested in both
    // directions.
    for (uint32_t format : {Format::R16G16B16A16_FLOAT, Format::R8G8B8A8_UNORM, Format::R32G32B32A32_FLOAT}) {
        auto target = texture(4, 4, format);
        auto uav = view(target, ViewKind::UnorderedAccess);
        float zero[4] = {};
        context().clearUnorderedAccessViewFloat(uav, zero);
        // Mirrors the shader's buffer: color at byte 0, pos at 16, and padding up to 32, a whole
        // number of 16-byte registers.
        struct {
            float color[4];
            int32_t pos[2];
            int32_t pad[2];
        } data = {{0.25f, 0.5f, 0.0f, 1.0f}, {1, 2}, {0, 0}};
        std::shared_ptr<Buffer> constants;
        ASSERT_EQ(Ok, device()->createBuffer({32, Bind::ConstantBuffer}, &data, &constants));
        context().csSetShader(shader);
        context().setConstantBuffer(ShaderStage::Compute, 0, constants);
        context().csSetUnorderedAccessView(0, uav);
        // Two groups of one thread each, with id.x 0 and 1, write the pixels (1, 2) and (2, 2).
        context().dispatch(2, 1, 1);
        context().dispatch(2, 1, 1); // reads the first dispatch's result
        context().csSetUnorderedAccessView(0, nullptr);
        uint32_t pitch = 0;
        auto rows = readBack(target, &pitch);
        // Converts one channel to float for the format under test. The branches must all return
        // float, or the lambda's return type cannot be deduced.
        auto value = [&](int x, int y, int c) {
            const uint8_t* p = rows.data() + y * pitch;
            if (format == Format::R16G16B16A16_FLOAT)
                return GpuTest::halfToFloat(p + x * 8 + c * 2);
            if (format == Format::R8G8B8A8_UNORM)
                return p[x * 4 + c] / 255.0f;
            return reinterpret_cast<const float*>(p)[x * 4 + c];
        };
        // Two dispatches add 0.25 twice in red and 0.5 twice in green. In eight bits 0.25 is
        // stored as 64 / 255, so the sum is slightly off and needs the tolerance.
        EXPECT_NEAR(0.5f, value(1, 2, 0), 0.01f) << format;
        EXPECT_NEAR(1.0f, value(2, 2, 1), 0.01f) << format;
        // The pixel to the right of the written pair and the one above it must keep their cleared
        // value.
        EXPECT_NEAR(0.0f, value(3, 2, 1), 0.01f) << format;
        EXPECT_NEAR(0.0f, value(1, 1, 3), 0.01f) << format;
    }
}

TEST_F(Layer, ReadBackRowsUseTheMappedPitch)
{
    // The expected pitch is the row's byte count rounded up to a multiple of 256: 3 * 4 = 12 gives
    // 256, 65 * 4 = 260 gives 512, and 64 * 4 = 256 stays as it is.
    struct Case {
        uint32_t format, width, bytes, pitch;
    } cases[] = {
        {Format::R8G8B8A8_UNORM, 3, 4, 256},
        {Format::R8G8B8A8_UNORM, 65, 4, 512},
        {Format::R16G16B16A16_FLOAT, 33, 8, 512},
        {Format::A8_UNORM, 5, 1, 256},
        {Format::R32_FLOAT, 64, 4, 256},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.width) * 2 * c.bytes);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + 1);
        // The source rows are packed without padding, so the upload pitch differs from the mapped
        // one in all cases but the last.
        auto source = texture(c.width, 2, c.format, pixels.data(), c.width * c.bytes, Bind::ShaderResource);
        uint32_t pitch = 0;
        auto rows = readBack(source, &pitch);
        EXPECT_EQ(c.pitch, pitch) << c.format << " " << c.width;
        // Only the pixel bytes of a row are compared, not the padding after them.
        for (uint32_t y = 0; y < 2; ++y)
            EXPECT_EQ(0, std::memcmp(rows.data() + y * pitch, pixels.data() + y * c.width * c.bytes, c.width * c.bytes))
                << c.format;
    }
}

TEST_F(Layer, RowsWrittenInPlaceReachTheTextureInOrder)
{
    // Written twice before anything reads it: each copy takes its own rows,
    // and a draw recorded between them sees the first.
    auto target = texture(5, 3, Format::R8G8B8A8_UNORM);
    auto copy = texture(5, 3, Format::R8G8B8A8_UNORM);
    // The second round starts at 100, above the first round's highest byte, 10 + 59 = 69, so no
    // byte position can match by mistake. The highest value, 159, still fits a byte.
    for (uint8_t base : {10, 100}) {
        uint32_t seenPitch = 0;
        EXPECT_EQ(Platform::Gpu::Ok, context().writeSubresource(target, [&](uint8_t* rows, uint32_t pitch) {
            seenPitch = pitch;
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t i = 0; i < pitch; ++i)
                    rows[y * pitch + i] = uint8_t(base + y * pitch + i);
        }));
        // The callback is given packed rows, 20 bytes for five pixels, unlike the padded rows of a
        // read back.
        EXPECT_EQ(5u * 4, seenPitch);
        if (base == 10)
            context().copyResource(copy, target);
    }
    uint32_t pitch = 0;
    auto second = readBack(target, &pitch);
    // Needs no pitch of its own, as both textures have the same size and format.
    auto first = readBack(copy);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t i = 0; i < 20; ++i) {
            ASSERT_EQ(uint8_t(100 + y * 20 + i), second[y * pitch + i]) << "row " << y << " byte " << i;
            ASSERT_EQ(uint8_t(10 + y * 20 + i), first[y * pitch + i]) << "row " << y << " byte " << i;
        }
    // Formats stored in another layout than their rows are refused unwritten.
    for (uint32_t format : {Format::A8_UNORM, Format::G8R8_G8B8_UNORM}) {
        // Shows that a refused write returns before running the callback.
        bool called = false;
        EXPECT_EQ(Platform::Gpu::InvalidArgument,
                  context().writeSubresource(texture(4, 2, format, nullptr, 0, Bind::ShaderResource),
                                             [&](uint8_t*, uint32_t) { called = true; }))
            << format;
        EXPECT_FALSE(called) << format;
    }
}

TEST_F(Layer, EmulatedFormatsReadAsDirect3DReadsThem)
{
    // A8 reads (0, 0, 0, a); BGRX reads alpha 1; a 4:2:2 pair G0 R G1 B reads (R, G, B).
    auto sample = compile(R"(Texture2D t : register(t0);
        float4 main(float4 p : SV_Position) : SV_Target { return t.Load(int3(p.xy, 0)); })",
                          "ps_5_0");
    struct Case {
        uint32_t format;
        // For A8, 51 / 255 is 0.2. The BGRX pixels carry 0 and 7 in their fourth byte, and both
        // must read as alpha 1. In the 4:2:2 case four bytes make two pixels, which share R = 128
        // and B = 64 and differ only in G, 16 and 235.
        std::vector<uint8_t> pixels; // two pixels
        float expected[2][4];
    } cases[] = {
        {Format::A8_UNORM, {51, 255}, {{0, 0, 0, 0.2f}, {0, 0, 0, 1}}},
        {Format::B8G8R8X8_UNORM, {255, 0, 0, 0, 0, 0, 255, 7}, {{0, 0, 1, 1}, {1, 0, 0, 1}}},
        {Format::G8R8_G8B8_UNORM, {16, 128, 235, 64}, {{128 / 255.f, 16 / 255.f, 64 / 255.f, 1}, {128 / 255.f, 235 / 255.f, 64 / 255.f, 1}}},
    };
    for (const Case& c : cases) {
        // With a single row, the size of all the pixel data is also its pitch.
        auto source = texture(2, 1, c.format, c.pixels.data(), uint32_t(c.pixels.size()), Bind::ShaderResource);
        auto target = texture(2, 1, Format::R32G32B32A32_FLOAT);
        auto rtv = view(target, ViewKind::RenderTarget);
        auto srv = view(source, ViewKind::ShaderResource);
        context().omSetRenderTargets(1, &rtv);
        context().setShaderResource(ShaderStage::Pixel, 0, srv);
        fullScreen(sample, 2, 1);
        auto rows = readBack(target);
        const float* p = reinterpret_cast<const float*>(rows.data());
        for (int x = 0; x < 2; ++x)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(c.expected[x][i], p[x * 4 + i], 1e-3) << c.format << " pixel " << x << " channel " << i;
        // Read back as the program wrote it.
        auto back = readBack(source);
        // For BGRX only the first pixel's three colour bytes are compared, which leaves out the
        // unused fourth.
        EXPECT_EQ(0, std::memcmp(back.data(), c.pixels.data(), c.format == Format::B8G8R8X8_UNORM ? 3 : c.pixels.size()))
            << c.format;
    }
}

TEST_F(Layer, CopyRegionOutsideEitherImageIsDropped)
{
    std::vector<uint32_t> pixels(16);
    // Each pixel holds its own index in the low bits, so a copied value tells where it came from.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = 0xff000000u | i;
    auto source = texture(4, 4, Format::R8G8B8A8_UNORM, pixels.data(), 16);
    auto target = texture(2, 2, Format::R8G8B8A8_UNORM);
    float zero[4] = {};
    context().clearRenderTargetView(view(target, ViewKind::RenderTarget), zero);
    // Runs from (3, 3) up to but not including (5, 5) in a 4 by 4 image. The copy is dropped
    // whole, not clipped: clipping would have put pixel 15 at the target's origin.
    Box outside{3, 3, 0, 5, 5, 1};
    context().copySubresourceRegion(target, 0, 0, source, &outside);
    auto rows = readBack(target);
    EXPECT_EQ(0u, reinterpret_cast<const uint32_t*>(rows.data())[0]);
    // Covers columns 1 and 2 of rows 2 and 3, so pixel 9 lands at (0, 0) and pixel 14 at (1, 1).
    Box inside{1, 2, 0, 3, 4, 1};
    context().copySubresourceRegion(target, 0, 0, source, &inside);
    uint32_t pitch;
    rows = readBack(target, &pitch);
    EXPECT_EQ(pixels[2 * 4 + 1], reinterpret_cast<const uint32_t*>(rows.data())[0]);
    EXPECT_EQ(pixels[3 * 4 + 2], reinterpret_cast<const uint32_t*>(rows.data() + pitch)[1]);
}

TEST_F(Layer, ClearViewClearsOnlyItsRectangles)
{
    auto target = texture(4, 4, Format::R8G8B8A8_UNORM);
    auto rtv = view(target, ViewKind::RenderTarget);
    float black[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
    context().clearRenderTargetView(rtv, black);
    // Right and bottom edges are exclusive. The first rectangle covers x = 1 and 2 in row 1, and
    // the second has equal left and right edges.
    Rect rects[2] = {{1, 1, 3, 2}, {2, 2, 2, 4}}; // the second is empty
    context().clearView(rtv, white, rects, 2);
    uint32_t pitch;
    auto rows = readBack(target, &pitch);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((y == 1 && x >= 1 && x < 3) ? 0xffffffffu : 0u,
                      reinterpret_cast<const uint32_t*>(rows.data() + y * pitch)[x])
                << x << "," << y;
}

TEST_F(Layer, SizesAndFormatsTheDeviceCannotHaveAreRefused)
{
    Texture2DDesc desc;
    // One more than 16384, the largest 2D texture side in Direct3D 11.
    desc.width = 16385;
    desc.height = 4;
    desc.format = Format::R8G8B8A8_UNORM;
    desc.bindFlags = Bind::ShaderResource;
    std::shared_ptr<Texture> out;
    EXPECT_EQ(InvalidArgument, device()->createTexture2D(desc, nullptr, &out));
    desc.width = 0;
    EXPECT_EQ(InvalidArgument, device()->createTexture2D(desc, nullptr, &out));
    // The width is made valid again so that the unknown format alone causes the refusal.
    desc.width = 4;
    desc.format = 9999;
    EXPECT_EQ(UnsupportedFormat, device()->createTexture2D(desc, nullptr, &out));
    // A view the texture was not made for.
    auto plain = texture(4, 4, Format::R8G8B8A8_UNORM, nullptr, 0, Bind::ShaderResource);
    std::shared_ptr<View> rtv;
    EXPECT_EQ(InvalidArgument, device()->createRenderTargetView(plain, &rtv));
    // A refused call leaves the output pointer null.
    EXPECT_EQ(nullptr, rtv);
}

TEST(LayerMemory, AllocationsBeyondTheLimitFailAsOutOfMemory)
{
    DeviceOptions options;
    options.preferred = "software";
    options.memoryLimit = 8 << 20;
    std::shared_ptr<Device> device;
    ASSERT_EQ(Ok, Device::create(options, &device));
    Texture2DDesc desc;
    desc.width = 1024;
    desc.height = 1024;
    // 1024 * 1024 pixels of 8 bytes are exactly the limit of 8 << 20 bytes, so two such textures
    // cannot both fit.
    desc.format = Format::R16G16B16A16_FLOAT; // 8 MiB
    desc.bindFlags = Bind::ShaderResource;
    // Both are held to the end, so the first cannot give its memory back before the second is
    // requested.
    std::shared_ptr<Texture> first, second;
    Result a = device->createTexture2D(desc, nullptr, &first);
    Result b = device->createTexture2D(desc, nullptr, &second);
    // Either request may be the one to fail, since the first alone already needs the whole limit.
    // The next check takes the code from whichever did.
    EXPECT_TRUE(failed(a) || failed(b));
    EXPECT_EQ(OutOfMemory, failed(b) ? b : a);
    EXPECT_STRNE("unknown error", resultText(OutOfMemory));
}

// A name that matches nothing must give NoDevice and no fallback to another device.
TEST(LayerDevice, AnUnknownDeviceNameFindsNoDevice)
{
    DeviceOptions options;
    options.preferred = "no such graphics card";
    std::shared_ptr<Device> device;
    EXPECT_EQ(NoDevice, Device::create(options, &device));
    EXPECT_EQ(nullptr, device);
}

} // namespace
